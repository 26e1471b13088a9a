"""An MLLP listener of the tests' own on 127.0.0.1 (or the address given), on a free port it
prints first: it keeps every byte it receives in LOG and answers each framed message as MODE
says: aa, ae, ar (acknowledgements), silent (never answers) or drip (the AA one byte every half
second). With HL7_TLS_CERT and HL7_TLS_KEY it speaks TLS, and with HL7_TLS_CLIENT_CA as well it
wants a client certificate of that authority.

Usage: mllp_listener.py MODE LOG [ADDRESS]"""
import os
import socket
import ssl
import sys
import time


def ack(mode, control):
    msa = {"aa": "MSA|AA|%s" % control,
           "drip": "MSA|AA|%s" % control,
           "ae": "MSA|AE|%s|Patient unknown \\T\\ not filed" % control,
           "ar": "MSA|AR|%s|\x1b[31mmessage type not supported" % control}[mode]
    err = "\rERR||||E||||No \\F\\ such patient" if mode == "ae" else ""
    return ("\x0bMSH|^~\\&|LAB|HOSP|KX30|Clinic|20260503102000||ACK^R01^ACK|A%s|P|2.5.1\r%s%s\r"
            "\x1c\r" % (control, msa, err)).encode()


def main():
    mode, log = sys.argv[1], sys.argv[2]
    address = sys.argv[3] if len(sys.argv) > 3 else "127.0.0.1"
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((address, 0))
    server.listen(4)
    print(server.getsockname()[1], flush=True)
    context = None
    if os.environ.get("HL7_TLS_CERT"):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.environ["HL7_TLS_CERT"], os.environ["HL7_TLS_KEY"])
        if os.environ.get("HL7_TLS_CLIENT_CA"):
            context.verify_mode = ssl.CERT_REQUIRED
            context.load_verify_locations(os.environ["HL7_TLS_CLIENT_CA"])
    while True:
        conn, _ = server.accept()
        try:
            if context:
                conn = context.wrap_socket(conn, server_side=True)
            buffer = b""
            while True:
                data = conn.recv(65536)
                if not data:
                    break
                with open(log, "ab") as f:
                    f.write(data)
                buffer += data
                while b"\x1c\r" in buffer:
                    frame, buffer = buffer.split(b"\x1c\r", 1)
                    control = frame.split(b"\r", 1)[0].split(b"|")[9].decode()
                    if mode == "silent":
                        continue
                    answer = ack(mode, control)
                    if mode == "drip":
                        for i in range(len(answer)):
                            conn.sendall(answer[i:i + 1])
                            time.sleep(0.5)
                    else:
                        conn.sendall(answer)
        except (OSError, ssl.SSLError):
            pass
        finally:
            conn.close()


if __name__ == "__main__":
    main()
