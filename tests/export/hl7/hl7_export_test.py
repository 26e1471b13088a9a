"""kx30ctl export --hl7 as a clinic runs it: the messages read back by an independent parser
(Debian's python3-hl7) and compared with `kx30ctl case`, and sent with --mllp to the listener of
mllp_listener.py answering AA, AE, AR, nothing, or dripping its answer; over TLS, and never in
clear to an address that is not a loopback one.

Usage: hl7_export_test.py KX30CTL"""
import base64
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import hl7

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fhir"))
from fhir_cases import write_case  # noqa: E402

CTL = None
NAMES = ["FVC", "FEV1", "PEF", "FEV1/FVC", "FEF25", None, "FEF75", "FEF25-75"]
LOINC = ["19870-5", "20150-9", "33452-4", "19926-5", "65821-1", None, "65823-7", "19927-3"]
UNITS = ["L", "L", "L/s", "%", "L/s", None, "L/s", "L/s"]


def run(args, cwd=None, timeout=60):
    return subprocess.run([CTL] + args, capture_output=True, cwd=cwd, timeout=timeout,
                          env=dict(os.environ, TZ="Europe/Berlin"))


def messages(stdout):
    """The messages of the output: each ends in CR and a line end."""
    text = stdout.decode("utf-8")
    parts = text.split("\r\n")
    assert parts[-1] == "", repr(text[-20:])
    return [hl7.parse(p + "\r") for p in parts[:-1]]


def field(message, segment, index, component=0):
    """Component `component` (from 0) of the field's first repetition, unescaped by hl7."""
    if len(segment) <= index:
        return ""
    value = segment[index]
    if len(value) == 1 and isinstance(value[0], str):  # a field of one component
        value = value[0] if component == 0 else ""
    else:
        parts = value[0]
        value = str(parts[component]) if len(parts) > component else ""
    return message.unescape(value)


class Hl7ExportTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        self.settings("GLI=1\nHOSPITAL=St. Mary|s & Co\nHL7RECEIVER=LAB^HOSP\n")
        self.folder = os.path.join(self.root, "12")
        os.mkdir(self.folder)
        write_case(self.folder, 1, "2026-05-03 10:15", "SN1001",
                   results=(4.35, 3.6, 7.2, 82.75862068965517, 6.1, 3.9, 1.2, 2.9))
        write_case(self.folder, 2, "2026-05-03 10:15", "SN1001",
                   results=(3.1, 1.2, 5.0, 38.70967741935484, 4.0, 2.0, 0.8, 1.7))
        write_case(self.folder, 3, "2026-01-03 09:05", "SN2002", age=2)

    def tearDown(self):
        self.tmp.cleanup()

    def settings(self, text):
        with open(os.path.join(self.root, "System.ini"), "w") as f:
            f.write("[SYSTEM]\n" + text)

    def export(self, user="Ann", extra=()):
        r = run(["export", "--hl7", "12", "--user", user, "--no-stored-diagnosis"] + list(extra),
                cwd=self.root)
        self.assertEqual(0, r.returncode, r.stderr.decode())
        return messages(r.stdout)

    def test_every_obx_value_equals_kx30ctl_case(self):
        out = self.export()
        self.assertEqual(3, len(out))
        for m in out:
            msh = m.segment("MSH")
            self.assertEqual("ORU", str(msh[9][0][0]))
            self.assertEqual("R01", str(msh[9][0][1]))
            self.assertEqual("2.5.1", str(msh[12]))
            self.assertEqual("UNICODE UTF-8", str(msh[18]))
            self.assertEqual("KX30", field(m, msh, 3))
            self.assertEqual("St. Mary|s & Co", field(m, msh, 4))
            self.assertEqual(("LAB", "HOSP"), (field(m, msh, 5), field(m, msh, 6)))
            pid = m.segment("PID")
            self.assertEqual(("12", "PI"), (field(m, pid, 3), field(m, pid, 3, 4)))
            self.assertEqual(("Ann", "M"), (field(m, pid, 5), field(m, pid, 8)))
            obr = m.segment("OBR")
            self.assertEqual("81459-0", field(m, obr, 4))
        for n in (1, 2, 3):
            case = run(["case", os.path.join(self.folder, "%d.dt" % n)]).stdout.decode()
            line = case.splitlines()[0].split("\t")
            gli = dict(l.split("\t", 1) for l in case.splitlines() if l.startswith("GLI_"))
            serial, date = line[13], line[2].replace("-", "").replace(" ", "").replace(":", "")
            # The message of this case: its test, date-time and FVC.
            m = next(m for m in out
                     if field(m, m.segment("OBR"), 7).startswith(date) and
                     field(m, m.segment("OBX"), 18) == serial and
                     field(m, m.segments("OBX")[0], 5) == line[14])
            obx = {field(m, s, 3): s for s in m.segments("OBX")}
            self.assertEqual(7 + (6 if gli else 0) + 1, len(m.segments("OBX")))
            for i, name in enumerate(NAMES):
                if name is None:
                    continue
                s = obx[LOINC[i]]
                self.assertEqual(("NM", name, "LN"),
                                 (str(s[2]), field(m, s, 3, 1), field(m, s, 3, 2)))
                self.assertEqual(float(line[14 + i]), float(field(m, s, 5)), (n, name))
                self.assertEqual((UNITS[i], "UCUM"), (field(m, s, 6), field(m, s, 6, 2)))
                self.assertEqual("F", str(s[11]))
            for key, loinc, scale in (("FEV1", "20150-9", 1), ("FVC", "19870-5", 1),
                                      ("FEV1FVC", "19926-5", 100)):
                s = obx[loinc]
                if not gli:  # the GLI equations do not apply to the patient
                    self.assertEqual(("", ""), (field(m, s, 7), field(m, s, 8)))
                    continue
                lln = field(m, s, 7)
                self.assertEqual(">", lln[0])
                self.assertAlmostEqual(float(gli["GLI_LLN_" + key]) * scale, float(lln[1:]),
                                       places=12)
                z = float(gli["GLI_Z_" + key])
                self.assertEqual("L" if z < -1.645 else "N", field(m, s, 8))
                self.assertEqual(z, float(field(m, obx[key + "_Z"], 5)))
                percent = next(v for k, v in obx.items() if "percent" in field(m, v, 3, 1) and
                               field(m, v, 3, 1).startswith(key + " "))
                measured = float(line[15]) / float(line[14]) if key == "FEV1FVC" else \
                    float(line[14 + NAMES.index(key)])
                self.assertAlmostEqual(measured / float(gli["GLI_PRED_" + key]) * 100,
                                       float(field(m, percent, 5)), places=9)
            ed = obx["PDF"]
            self.assertEqual(("ED", "AP", "PDF", "Base64"),
                             (str(ed[2]), field(m, ed, 5, 1), field(m, ed, 5, 2),
                              field(m, ed, 5, 3)))
            self.assertTrue(base64.b64decode(field(m, ed, 5, 4)).startswith(b"%PDF-"))
        # Case 2's FEV1 is far below the lower limit; case 1's is not.
        flags = sorted(field(m, next(s for s in m.segments("OBX") if field(m, s, 3) == "20150-9"),
                             8) for m in out)
        self.assertEqual(["", "L", "N"], flags)

    def test_delimiters_and_chinese_names_survive(self):
        for name in ("Bob|^~\\&O'Ne\"ill", "王小明", "a\rPID|1||99"):
            out = self.export(user=name, extra=["--cases", "1.dt"])
            self.assertEqual(1, len(out))
            self.assertEqual(1, len(out[0].segments("PID")))
            self.assertEqual(name, field(out[0], out[0].segment("PID"), 5), name)

    def test_the_kept_diagnosis_names_the_interpreter_and_is_on_the_pdf(self):
        r = run(["report", "--folder", "12", "--user", "Ann", "--cases", "1.dt", "--physician",
                 "Dr. Lee & Partner", "--pdf", os.path.join(self.root, "r.pdf")], cwd=self.root)
        self.assertEqual(0, r.returncode, r.stderr.decode())
        r = run(["export", "--hl7", "12", "--user", "Ann"], cwd=self.root)
        self.assertEqual(0, r.returncode, r.stderr.decode())
        out = messages(r.stdout)
        kept = [m for m in out if m.segment("OBR")[32:]]
        self.assertEqual(1, len(kept))
        obr32 = kept[0].segment("OBR")[32][0][0]  # CNN: ID & family name as subcomponents
        self.assertEqual("Dr. Lee & Partner", kept[0].unescape(str(obr32[1])))
        ed = next(s for s in kept[0].segments("OBX") if str(s[2]) == "ED")
        pdf = os.path.join(self.root, "ed.pdf")
        with open(pdf, "wb") as f:
            f.write(base64.b64decode(field(kept[0], ed, 5, 4)))
        text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, check=True).stdout
        self.assertIn(b"Dr. Lee & Partner", text)

    def test_output_file_and_bad_arguments(self):
        path = os.path.join(self.root, "out.hl7")
        r = run(["export", "--hl7", "12", "--user", "Ann", "--no-stored-diagnosis",
                 "--output", path], cwd=self.root)
        self.assertEqual((0, b""), (r.returncode, r.stdout), r.stderr)
        with open(path, "rb") as f:
            self.assertEqual(3, len(messages(f.read())))
        for args, text in ((["--mllp", "127.0.0.1"], b"is not HOST:PORT"),
                           (["--mllp", "127.0.0.1:0"], b"is not HOST:PORT"),
                           (["--timeout", "3"], b"--timeout goes with --mllp"),
                           (["--output", path, "--mllp", "127.0.0.1:9"], b"do not go together")):
            r = run(["export", "--hl7", "12", "--user", "Ann"] + args, cwd=self.root)
            self.assertEqual(2, r.returncode, args)
            self.assertIn(text, r.stderr)
            self.assertEqual(b"", r.stdout)


class MllpTest(Hl7ExportTest.__bases__[0]):
    settings = Hl7ExportTest.settings

    def setUp(self):
        Hl7ExportTest.setUp(self)
        self.listeners = []

    def tearDown(self):
        for s in self.listeners:
            s.kill()
            s.wait()
            s.stdout.close()
        self.tmp.cleanup()

    def listen(self, mode, tls=None, address="127.0.0.1", client_ca=None):
        log = os.path.join(self.root, "%s-%d.log" % (mode, len(self.listeners)))
        env = dict(os.environ)
        if tls:
            env.update(HL7_TLS_CERT=tls[0], HL7_TLS_KEY=tls[1])
        if client_ca:
            env.update(HL7_TLS_CLIENT_CA=client_ca)
        s = subprocess.Popen([sys.executable, os.path.join(HERE, "mllp_listener.py"), mode, log,
                              address], stdout=subprocess.PIPE, text=True, env=env)
        self.listeners.append(s)
        return s.stdout.readline().strip(), log

    def send(self, target, extra=(), timeout=60):
        return run(["export", "--hl7", "12", "--user", "Ann", "--no-stored-diagnosis",
                    "--mllp", target] + list(extra), cwd=self.root, timeout=timeout)

    @staticmethod
    def received(log):
        if not os.path.exists(log):
            return b""
        with open(log, "rb") as f:
            return f.read()

    def certificate(self, cn="127.0.0.1", san="IP:127.0.0.1", name="server"):
        cert, key = (os.path.join(self.root, name + n) for n in ("-cert.pem", "-key.pem"))
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=" + cn, "-addext", "subjectAltName=" + san,
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
        return cert, key

    def test_answers_of_the_listener(self):
        port, log = self.listen("aa")
        r = self.send("127.0.0.1:" + port)
        self.assertEqual(0, r.returncode, r.stderr.decode())
        self.assertEqual(b"3 of 3 messages accepted\n", r.stdout)
        frames = self.received(log).split(b"\x1c\r")
        self.assertEqual(4, len(frames))
        self.assertTrue(all(f.startswith(b"\x0bMSH|") for f in frames[:3]))
        port, _ = self.listen("ae")
        r = self.send("localhost:" + port)
        self.assertEqual(1, r.returncode)
        self.assertIn(b"0 of 3 messages accepted; the receiver answered AE: Patient unknown & "
                      b"not filed: No | such patient\n", r.stderr)
        port, _ = self.listen("ar")
        r = self.send("127.0.0.1:" + port)
        self.assertEqual(1, r.returncode)
        # The receiver's text is shown escaped: it comes from outside.
        self.assertIn(b"answered AR: \\x1B[31mmessage type not supported", r.stderr)

    def test_no_answer_and_a_slow_drip_end_at_the_deadline(self):
        for mode in ("silent", "drip"):
            port, log = self.listen(mode)
            start = time.monotonic()
            r = self.send("127.0.0.1:" + port, extra=["--timeout", "2"], timeout=30)
            took = time.monotonic() - start
            self.assertEqual(1, r.returncode, mode)
            self.assertIn(b"0 of 3 messages accepted; no answer within 2 s", r.stderr)
            self.assertTrue(1.9 < took < 6, (mode, took))
            self.assertTrue(self.received(log).startswith(b"\x0bMSH|"), mode)
        r = self.send("127.0.0.1:%d" % self.closed_port())
        self.assertEqual(1, r.returncode)
        self.assertIn(b"no connection to 127.0.0.1", r.stderr)

    @staticmethod
    def closed_port():
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
        s.close()
        return port

    def test_tls_checks_the_server_against_hl7cafile(self):
        cert, key = self.certificate()
        port, log = self.listen("aa", tls=(cert, key))
        # Not trusted by the system: refused, and nothing reaches the listener.
        r = self.send("tls://127.0.0.1:" + port)
        self.assertEqual(1, r.returncode)
        self.assertIn(b"no TLS connection", r.stderr)
        self.assertEqual(b"", self.received(log))
        self.settings("HL7CAFILE=%s\n" % cert)
        r = self.send("tls://127.0.0.1:" + port)
        self.assertEqual(0, r.returncode, r.stderr.decode())
        self.assertEqual(3, self.received(log).count(b"\x0bMSH|"))

    def test_a_client_certificate_from_hl7certfile_and_hl7keyfile(self):
        cert, key = self.certificate()
        client_cert, client_key = self.certificate(cn="KX30 workstation", san="DNS:kx30.example",
                                                   name="client")
        port, log = self.listen("aa", tls=(cert, key), client_ca=client_cert)
        self.settings("HL7CAFILE=%s\n" % cert)
        r = self.send("tls://127.0.0.1:" + port, extra=["--timeout", "5"])
        self.assertEqual(1, r.returncode)  # the listener wants a certificate
        self.assertEqual(b"", self.received(log))
        self.settings("HL7CAFILE=%s\nHL7CERTFILE=%s\nHL7KEYFILE=%s\n" % (cert, client_cert,
                                                                        client_key))
        r = self.send("tls://127.0.0.1:" + port)
        self.assertEqual(0, r.returncode, r.stderr.decode())
        self.assertEqual(3, self.received(log).count(b"\x0bMSH|"))
        self.settings("HL7CAFILE=%s\nHL7CERTFILE=%s\n" % (cert, client_cert))
        r = self.send("tls://127.0.0.1:" + port)
        self.assertEqual(1, r.returncode)
        self.assertIn(b"HL7CERTFILE and HL7KEYFILE go together", r.stderr)

    def test_no_clear_text_leaves_for_an_address_that_is_not_loopback(self):
        probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            probe.connect(("192.0.2.1", 9))  # no packet is sent; it picks the outgoing address
            address = probe.getsockname()[0]
        except OSError:
            address = None
        finally:
            probe.close()
        if not address or address.startswith("127."):
            self.skipTest("this machine has no address other than loopback")
        port, log = self.listen("aa", address=address)
        r = self.send("%s:%s" % (address, port), extra=["--timeout", "5"])
        self.assertEqual(1, r.returncode)
        got = self.received(log)
        self.assertTrue(got.startswith(b"\x16\x03"), got[:16])  # a TLS handshake, never MLLP
        self.assertNotIn(b"MSH", got)
        self.assertNotIn(b"Ann", got)


if __name__ == "__main__":
    CTL = sys.argv.pop(1)
    unittest.main()
