"""A stand-in FHIR server for the export tests: it takes transaction Bundles on 127.0.0.1 and an
ephemeral port, records every request, and answers as a FHIR server would.

Usage: fhir_server.py MODE LOG, with the SECRET to look for in the environment variable
FHIR_SECRET (never in a command line, where it would find itself)
  MODE  accept: conditional creates honour ifNoneExist (an entry whose identifier is stored
        answers 200 with the stored resource, a new one 201);
        reject: every Bundle is answered 400 with an OperationOutcome;
        silent: the request is read and never answered;
        huge: a 200 that announces 2 GiB and sends spaces until the client goes;
        endless: a 200 without a length that sends spaces until the client goes;
        drip: the accept answer, one byte a second after the headers;
        short: the accept answer, whole JSON, then the connection closed 100 bytes before its
        Content-Length;
        padded: the accept answer after 15 MiB of spaces (JSON whitespace).
  LOG   a JSON-lines file; one line per request (path, headers, entries, each entry's method,
        resource type, status and identifier, whether SECRET was seen in the command line of any
        process while the request was handled); LOG.store the server's store after the last
        request (how many resources, and the identifiers of those stored as amended).
With FHIR_TLS_CERT and FHIR_TLS_KEY in the environment (PEM files) it speaks HTTPS.
GET TYPE?identifier=SYSTEM|VALUE (or GET TYPE for all) answers a searchset Bundle of the stored
resources of that type with a matching identifier, as a FHIR server's token search does.
The port is printed on standard output, then the server runs until it is killed."""
import http.server
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse

mode, log_path = sys.argv[1], sys.argv[2]
secret = os.environ.get("FHIR_SECRET", "").encode() or None
# (type, system, value) -> "Type/id"; the server's whole store, and "Type/id" -> resource.
store = {}
resources = {}
lock = threading.Lock()


def secret_in_command_lines():
    """The SECRET in any process's command line (the token must travel in the environment)."""
    if not secret:
        return False
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if secret in f.read():
                        return True
            except OSError:
                pass
    return False


def conditional_create(entry):
    resource = entry["resource"]
    kind = resource["resourceType"]
    request = entry["request"]
    if request["method"] == "PUT":
        path, _, search = request["url"].partition("?")
        assert path == kind, request
        query = urllib.parse.parse_qs(search)
    else:
        query = urllib.parse.parse_qs(request["ifNoneExist"])
    system, _, value = query["identifier"][0].partition("|")
    key = (kind, system, value.replace("\\|", "|"))
    if key in store:
        if request["method"] == "PUT":
            store[key]["status"] = resource.get("status")
            store[key]["version"] += 1
            resources[store[key]["id"]] = resource
        return {"status": "200 OK",
                "location": "%s/_history/%d" % (store[key]["id"], store[key]["version"])}
    store[key] = {"id": "%s/%d" % (kind, len(resources) + 1), "version": 1,
                  "status": resource.get("status")}
    resources[store[key]["id"]] = resource
    return {"status": "201 Created", "location": store[key]["id"] + "/_history/1"}


def search(kind, token):
    """The stored resources of `kind` with an identifier matching SYSTEM|VALUE (None: all)."""
    found = []
    for location, resource in resources.items():
        if resource["resourceType"] != kind:
            continue
        if token is None or any(token == "%s|%s" % (i.get("system", ""), i["value"])
                                for i in resource.get("identifier", [])):
            found.append(resource)
    return found


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        kind = url.path.rstrip("/").rsplit("/", 1)[-1]
        token = urllib.parse.parse_qs(url.query).get("identifier", [None])[0]
        with lock:
            found = search(kind, token)
        data = json.dumps({"resourceType": "Bundle", "type": "searchset", "total": len(found),
                           "entry": [{"resource": r} for r in found]}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/fhir+json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        record = {"path": self.path, "headers": dict(self.headers.items()),
                  "secret_in_cmdline": secret_in_command_lines()}
        bundle = json.loads(body)
        record["entries"] = len(bundle.get("entry", []))
        record["requests"] = [[e["request"]["method"], e["resource"]["resourceType"],
                               e["resource"].get("status"),
                               e["resource"]["identifier"][0]["value"]]
                              for e in bundle.get("entry", [])]
        with lock:
            with open(log_path, "a") as log:
                log.write(json.dumps(record) + "\n")
        if mode == "silent":
            threading.Event().wait()
        if mode == "reject":
            answer, status = {"resourceType": "OperationOutcome", "issue": [
                {"severity": "error", "code": "invalid",
                 "diagnostics": "Observation.code: unknown code \"\x1b[31m\"",
                 "expression": ["Bundle.entry[4].resource.code"]}]}, 400
        else:
            with lock:
                responses = [{"response": conditional_create(e)} for e in bundle["entry"]]
                with open(log_path + ".store", "w") as state:
                    json.dump({"stored": len(store),
                               "amended": sorted(k[2] for k, v in store.items()
                                                 if v["status"] == "amended")}, state)
            answer, status = {"resourceType": "Bundle", "type": "transaction-response",
                              "entry": responses}, 200
        data = json.dumps(answer).encode()
        if mode == "padded":
            data = b" " * (15 << 20) + data
        self.send_response(status)
        self.send_header("Content-Type", "application/fhir+json")
        if mode == "huge":
            self.send_header("Content-Length", str(2 << 30))
        elif mode == "short":
            self.send_header("Content-Length", str(len(data) + 100))
        elif mode != "endless":
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            if mode in ("huge", "endless"):
                block = b" " * 65536
                while True:
                    self.wfile.write(block)
            elif mode == "drip":
                for i in range(len(data)):
                    self.wfile.write(data[i:i + 1])
                    self.wfile.flush()
                    time.sleep(1)
            else:
                self.wfile.write(data)
        except OSError:
            pass  # the client went away, as it should


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if os.environ.get("FHIR_TLS_CERT"):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.environ["FHIR_TLS_CERT"], os.environ["FHIR_TLS_KEY"])
    # The handshake happens on the first read, in the request's own thread.
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)
print(server.server_address[1], flush=True)
server.serve_forever()
