"""kx30ctl export --fhir as a clinic runs it: the Bundle validated by the FHIR R4 validators of
validator/validate.js, read back with Python's json module and compared with `kx30ctl case`,
and sent with --post to the stand-in server of fhir_server.py.

Usage: fhir_export_test.py KX30CTL VALIDATOR_NODE_MODULES"""
import base64
import copy
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from fhir_cases import write_case  # noqa: E402

CTL = MODULES = None
TOKEN = "tok-" + os.urandom(12).hex()


def run(args, env=None, cwd=None, timeout=60):
    # The export's instant stands still, so that two exports of the same cases compare equal.
    full = dict(os.environ, TZ="Europe/Berlin", SOURCE_DATE_EPOCH="1780000000")
    full.pop("KX30_FHIR_TOKEN", None)
    full.update(env or {})
    return subprocess.run([CTL] + args, capture_output=True, env=full, cwd=cwd, timeout=timeout)


def resources(bundle, kind):
    return [e["resource"] for e in bundle["entry"] if e["resource"]["resourceType"] == kind]


class FhirExportTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        with open(os.path.join(self.root, "System.ini"), "w") as f:
            f.write("[SYSTEM]\nGLI=1\n")
        self.folder = os.path.join(self.root, "12")
        os.mkdir(self.folder)
        # Two tests of one minute on one device, one in winter, one on another device.
        write_case(self.folder, 1, "2026-05-03 10:15", "SN1001")
        write_case(self.folder, 2, "2026-05-03 10:15", "SN1001",
                   results=(3.1, 1.9, 5.0, 61.29032258064516, 4.0, 2.0, 0.8, 1.7))
        write_case(self.folder, 3, "2026-01-03 09:05", "SN2002", height=0)

    def tearDown(self):
        self.tmp.cleanup()

    def export(self, user="Ann", extra=()):
        r = run(["export", "--fhir", "12", "--user", user] + list(extra), cwd=self.root)
        self.assertEqual(0, r.returncode, r.stderr.decode())
        return r.stdout

    def validate(self, bundle):
        path = os.path.join(self.root, "bundle.json")
        with open(path, "w") as f:
            json.dump(bundle, f)
        return subprocess.run(["node", os.path.join(HERE, "validator", "validate.js"), MODULES,
                               path], capture_output=True, text=True)

    def test_the_bundle_validates_and_the_validator_rejects_faults(self):
        bundle = json.loads(self.export())
        r = self.validate(bundle)
        self.assertEqual(0, r.returncode, r.stdout + r.stderr)
        self.assertIn("valid: ", r.stdout)

        observation = next(i for i, e in enumerate(bundle["entry"])
                           if e["resource"]["resourceType"] == "Observation")
        faults = {
            "a status outside its value set": ("status", "done"),
            "a date-time without seconds and zone": ("effectiveDateTime", "2026-05-03 10:15"),
            "an element R4 does not have": ("colour", "red"),
            "a reference to nothing in the Bundle": ("subject", {"reference": "urn:uuid:x"}),
        }
        for name, (key, value) in faults.items():
            broken = copy.deepcopy(bundle)
            broken["entry"][observation]["resource"][key] = value
            self.assertNotEqual(0, self.validate(broken).returncode, name)

    def test_a_reexport_is_byte_identical(self):
        first = self.export()
        os.utime(os.path.join(self.folder, "1.dt"), (0, 0))
        self.assertEqual(first, self.export())
        self.assertEqual(first, self.export(extra=["--cases", "1.dt,2.dt,3.dt"]))

    def test_values_equal_kx30ctl_case(self):
        bundle = json.loads(self.export())
        by_id = {o["identifier"][0]["value"]: o for o in resources(bundle, "Observation")}
        reports = resources(bundle, "DiagnosticReport")
        self.assertEqual(3, len(reports))
        names = ["FVC", "FEV1", "PEF", "FEV1FVC", "FEF25", None, "FEF75", "FEF2575"]
        units = ["L", "L", "L/s", "%", "L/s", None, "L/s", "L/s"]
        for n in (1, 2, 3):
            out = run(["case", os.path.join(self.folder, "%d.dt" % n)]).stdout.decode()
            line = out.splitlines()[0].split("\t")
            values = dict(l.split("\t", 1) for l in out.splitlines() if l.startswith("GLI_"))
            serial, date = line[13], line[2].replace(" ", "T")
            report = next(r for r in reports
                          if r["identifier"][0]["value"].startswith(serial + "/" + date) and
                          r["effectiveDateTime"].startswith(date) and
                          any(by_id[k]["valueQuantity"]["value"] == float(line[14])
                              for k in by_id if k.startswith(r["identifier"][0]["value"] + "/FVC")))
            test = report["identifier"][0]["value"]
            self.assertNotIn(test + "/FEF50", by_id)  # the device does not measure it
            for i, name in enumerate(names):
                if name is None:
                    continue
                q = by_id[test + "/" + name]["valueQuantity"]
                self.assertEqual(float(line[14 + i]), q["value"], (n, name))
                self.assertEqual((units[i], units[i]), (q["unit"], q["code"]))
            for name, key, scale in (("FEV1", "FEV1", 1), ("FVC", "FVC", 1),
                                     ("FEV1FVC", "FEV1FVC", 100)):
                o = by_id[test + "/" + name]
                if not values:  # the GLI equations do not apply to the patient
                    self.assertNotIn("referenceRange", o)
                    continue
                self.assertAlmostEqual(float(values["GLI_LLN_" + key]) * scale,
                                       o["referenceRange"][0]["low"]["value"], places=12)
                comps = [c["valueQuantity"]["value"] for c in o["component"]]
                self.assertAlmostEqual(float(values["GLI_PRED_" + key]) * scale, comps[0],
                                       places=12)
                self.assertEqual(float(values["GLI_Z_" + key]), comps[1])
                low = float(values["GLI_Z_" + key]) < -1.645
                self.assertEqual("L" if low else "N",
                                 o["interpretation"][0]["coding"][0]["code"])
            interpretation = [l.split("\t")[1] for l in out.splitlines()
                              if l.startswith("INTERPRETATION\t")]
            if interpretation:
                self.assertTrue(report["conclusion"].startswith(interpretation[0]))
            else:
                self.assertNotIn("conclusion", report)
        # Height 0 was never entered: no Observation; the weight is there.
        self.assertFalse(any(k.startswith("SN2002") and k.endswith("/height") for k in by_id))
        self.assertTrue(any(k.startswith("SN2002") and k.endswith("/weight") for k in by_id))
        self.assertEqual("+01:00", reports[2]["effectiveDateTime"][-6:])
        self.assertEqual("2026-05-03T10:15:00+02:00", reports[0]["effectiveDateTime"])

    def test_names_survive_a_round_trip_through_json(self):
        for name in ("王小明", 'Ann "the \\ lab" O\'Neil'):
            bundle = json.loads(self.export(user=name).decode("utf-8"))
            patient = resources(bundle, "Patient")[0]
            self.assertEqual([{"text": name}], patient["name"])
            # The program folder's user database made its own system (fhir_identity_test.py).
            [identifier] = patient["identifier"]
            self.assertEqual("12", identifier["value"])
            self.assertRegex(identifier["system"], "^urn:uuid:")
            self.assertNotEqual("urn:uuid:c4189502-145f-5501-945a-51783730c6e2",
                                identifier["system"])

    def test_the_identifier_system_comes_from_the_settings(self):
        with open(os.path.join(self.root, "System.ini"), "w") as f:
            f.write("[SYSTEM]\nFHIRIDSYSTEM=https://hospital.example/fhir/kx30-users?a=1&b=2\n")
        entry = json.loads(self.export())["entry"][0]
        self.assertEqual("https://hospital.example/fhir/kx30-users?a=1&b=2",
                         entry["resource"]["identifier"][0]["system"])
        self.assertEqual("identifier=https://hospital.example/fhir/kx30-users%3Fa%3D1%26b%3D2|12",
                         entry["request"]["ifNoneExist"])
        # Without GLI: no reference range and no conclusion.
        bundle = json.loads(self.export())
        self.assertFalse(any("referenceRange" in o for o in resources(bundle, "Observation")))
        self.assertFalse(any("conclusion" in r for r in resources(bundle, "DiagnosticReport")))

    def test_each_report_carries_its_one_page_pdf(self):
        for report in resources(json.loads(self.export()), "DiagnosticReport"):
            form = report["presentedForm"][0]
            self.assertEqual("application/pdf", form["contentType"])
            pdf = os.path.join(self.root, "r.pdf")
            with open(pdf, "wb") as f:
                f.write(base64.b64decode(form["data"], validate=True))
            info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
            self.assertRegex(info, r"\nPages: +1\n")

    def test_a_test_without_serial_has_a_well_formed_identifier(self):
        write_case(self.folder, 4, "2026-02-07 08:30", "")
        bundle = json.loads(self.export())
        self.assertEqual(0, self.validate(bundle).returncode)
        report = next(r for r in resources(bundle, "DiagnosticReport")
                      if r["effectiveDateTime"].startswith("2026-02-07T08:30"))
        test = report["identifier"][0]["value"]
        self.assertRegex(test, r"^2026-02-07T08:30/[0-9a-f]{16}$")
        values = [o["identifier"][0]["value"] for o in resources(bundle, "Observation")
                  if o["identifier"][0]["value"].startswith(test + "/")]
        self.assertIn(test + "/FEV1", values)
        self.assertNotIn("device", report)

    def test_the_attached_pdf_shows_the_kept_physician_and_diagnosis(self):
        with open(os.path.join(self.root, "System.ini"), "w") as f:
            f.write("[SYSTEM]\nGLI=1\nHOSPITAL=St Mary's <Lung> Lab\n")
        diagnosis = os.path.join(self.root, "diagnosis.txt")
        with open(diagnosis, "w") as f:
            f.write("Mild obstruction & no response")
        r = run(["report", "--folder", "12", "--user", "Ann", "--cases", "1.dt",
                 "--physician", "Dr Wu Lan", "--date", "2026-05-04", "--diagnosis-file", diagnosis,
                 "--pdf", os.path.join(self.root, "kept.pdf")], cwd=self.root)
        self.assertEqual(0, r.returncode, r.stderr.decode())
        bundle = json.loads(self.export())
        v = self.validate(bundle)
        self.assertEqual(0, v.returncode, v.stdout + v.stderr)
        texts = []
        for report in resources(bundle, "DiagnosticReport"):
            pdf = os.path.join(self.root, "r.pdf")
            with open(pdf, "wb") as f:
                f.write(base64.b64decode(report["presentedForm"][0]["data"]))
            texts.append((report, subprocess.run(
                ["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True).stdout))
        # Two tests of one minute: the kept diagnosis belongs to 1.dt alone.
        kept = [(rep, t) for rep, t in texts if "Dr Wu Lan" in t]
        self.assertEqual(1, len(kept), [t for _, t in texts])
        report, text = kept[0]
        self.assertIn("Mild obstruction & no response", text)
        self.assertIn("2026-05-04", text)
        self.assertEqual("Dr Wu Lan", report["resultsInterpreter"][0]["display"])
        self.assertIn("Dr Wu Lan", report["text"]["div"])
        self.assertIn("Mild obstruction &amp; no response", report["text"]["div"])
        self.assertEqual([{"text": "Dr Wu Lan"}], resources(bundle, "Practitioner")[0]["name"])
        self.assertEqual(1, len(resources(bundle, "Practitioner")))
        organization = resources(bundle, "Organization")[0]
        self.assertEqual("St Mary's <Lung> Lab", organization["name"])
        for rep, _ in texts:
            self.assertEqual("St Mary's <Lung> Lab", rep["performer"][0]["display"])
            self.assertEqual("2026-05-28T20:26:40Z", rep["issued"])
            self.assertEqual("2026-05-28T20:26:40Z", rep["presentedForm"][0]["creation"])
            self.assertIn("Ann", rep["presentedForm"][0]["title"])
        others = [rep for rep, t in texts if "Dr Wu Lan" not in t]
        self.assertTrue(all("resultsInterpreter" not in rep for rep in others))

    def test_the_sets_of_a_session_carry_their_phase_and_grades(self):
        # Test 2 came after the bronchodilator: its day has a baseline and an after set.
        r = run(["phase", os.path.join(self.folder, "2.dt"), "--post-bronchodilator"],
                cwd=self.root)
        self.assertEqual(0, r.returncode, r.stderr.decode())
        bundle = json.loads(self.export())
        v = self.validate(bundle)
        self.assertEqual(0, v.returncode, v.stdout + v.stderr)
        observations = resources(bundle, "Observation")
        sets = {o["identifier"][0]["value"].split("/", 1)[1]: o for o in observations
                if o["identifier"][0]["system"] == "urn:uuid:6c3e9a1f-52d8-5b47-a0e6-93f1d2b7c845"}
        self.assertEqual({"2026-05-03/baseline", "2026-05-03/post-bronchodilator",
                          "2026-01-03/baseline"}, set(sets))
        for day in ("2026-05-03", "2026-01-03"):
            out = run(["session", "12", "--date", day], cwd=self.root).stdout.decode()
            current, expected = None, {}
            for line in out.splitlines():
                name, value = line.split("\t", 1)
                if name == "SET":
                    current = day + "/" + value
                    expected[current] = {}
                else:
                    expected[current][name] = value
            for key, values in expected.items():
                o = sets[key]
                grades = {c["code"]["coding"][0]["code"]: c["valueCodeableConcept"]["coding"][0]
                          for c in o["component"] if "valueCodeableConcept" in c}
                self.assertEqual(values["FEV1_GRADE"], grades["fev1-grade"]["code"], key)
                self.assertEqual(values["FVC_GRADE"], grades["fvc-grade"]["code"], key)
                self.assertEqual("http://hl7belgium.org/fhir/patient-monitoring/CodeSystem/"
                                 "spirometry-grade", grades["fvc-grade"]["system"])
                phase = key.split("/")[1]
                self.assertIn("after bronchodilator" if phase == "post-bronchodilator"
                              else "baseline", o["method"]["text"])
        # Every value of test 2 says it came after the bronchodilator, those of 1 and 3 not.
        after = [o for o in observations if "after bronchodilator" in o["method"]["text"]]
        tests = {o["identifier"][0]["value"].rsplit("/", 1)[0] for o in after
                 if o not in sets.values()}
        self.assertEqual(1, len(tests))
        report = next(r for r in resources(bundle, "DiagnosticReport")
                      if r["identifier"][0]["value"] in tests)
        fvc = next(o for o in after if o["identifier"][0]["value"].endswith("/FVC"))
        self.assertEqual(3.1, fvc["valueQuantity"]["value"])  # test 2's values
        # Its report lists its set among its results; a set with a test left out is not sent.
        urls = {e["resource"]["identifier"][0]["value"]: e["fullUrl"] for e in bundle["entry"]}
        self.assertIn({"reference": urls[sets["2026-05-03/post-bronchodilator"]["identifier"][0]
                                        ["value"]]}, report["result"])
        part = json.loads(self.export(extra=["--cases", "1.dt,3.dt"]))
        self.assertEqual(["2026-01-03/baseline", "2026-05-03/baseline"], sorted(
            o["identifier"][0]["value"].split("/", 1)[1] for o in resources(part, "Observation")
            if o["identifier"][0]["system"] == "urn:uuid:6c3e9a1f-52d8-5b47-a0e6-93f1d2b7c845"))

    def test_bad_arguments_write_nothing(self):
        for args, status in ((["--fhir", "12"], 2), (["--fhir", "12", "--user", "A", "--cases",
                                                     "9.dt"], 2),
                             (["--fhir", "12", "--user", "A", "--post",
                               "http://192.0.2.1/fhir"], 2),
                             (["--fhir", "12", "--user", "A", "--post", "ftp://127.0.0.1/"], 2),
                             (["--fhir", "12", "--user", "A", "--timeout", "3"], 2)):
            r = run(["export"] + args, cwd=self.root)
            self.assertEqual((status, b""), (r.returncode, r.stdout), args)
            self.assertNotEqual(b"", r.stderr)
        os.rename(self.folder, os.path.join(self.root, "clinic"))
        r = run(["export", "--fhir", "clinic", "--user", "A"], cwd=self.root)
        self.assertEqual(2, r.returncode)
        self.assertIn(b"user number", r.stderr)


class FhirPostTest(FhirExportTest.__bases__[0]):
    def setUp(self):
        FhirExportTest.setUp(self)
        self.servers = []

    def tearDown(self):
        for s in self.servers:
            s.kill()
            s.wait()
            s.stdout.close()
        self.tmp.cleanup()

    def server(self, mode, tls=None):
        log = os.path.join(self.root, "%s-%d.log" % (mode, len(self.servers)))
        env = dict(os.environ, FHIR_SECRET=TOKEN)
        if tls:
            env.update(FHIR_TLS_CERT=tls[0], FHIR_TLS_KEY=tls[1])
        s = subprocess.Popen([sys.executable, os.path.join(HERE, "fhir_server.py"), mode, log],
                             stdout=subprocess.PIPE, text=True, env=env)
        self.servers.append(s)
        scheme = "https" if tls else "http"
        return "%s://127.0.0.1:%s/fhir" % (scheme, s.stdout.readline().strip()), log

    def post(self, url, extra=(), token=TOKEN, timeout=60):
        env = {"KX30_FHIR_TOKEN": token} if token else {}
        return run(["export", "--fhir", "12", "--user", "Ann", "--post", url] + list(extra),
                   env=env, cwd=self.root, timeout=timeout)

    @staticmethod
    def requests(log):
        with open(log) as f:
            return [json.loads(l) for l in f]

    def test_a_second_post_creates_nothing_and_the_token_stays_out_of_command_lines(self):
        url, log = self.server("accept")
        first = self.post(url)
        self.assertEqual(0, first.returncode, first.stderr.decode())
        # 32 entries of the three tests and the baseline sets of their two days.
        self.assertIn(b"\n34 created, 0 already there\n", b"\n" + first.stdout)
        second = self.post(url)
        self.assertEqual(0, second.returncode, second.stderr.decode())
        self.assertIn(b"\n0 created, 34 already there\n", b"\n" + second.stdout)
        for request in self.requests(log):
            self.assertEqual("/fhir", request["path"])
            self.assertEqual("Bearer " + TOKEN, request["headers"]["Authorization"])
            self.assertEqual("application/fhir+json", request["headers"]["Content-Type"])
            self.assertFalse(request["secret_in_cmdline"])
        self.assertEqual(0, self.post(url, token=None).returncode)
        self.assertNotIn("Authorization", self.requests(log)[-1]["headers"])

    def test_a_corrected_case_is_sent_again_as_amended(self):
        url, log = self.server("accept")
        self.assertEqual(0, self.post(url).returncode)
        first = self.requests(log)[-1]["requests"]
        sets = [i for m, kind, s, i in first if i.endswith("/baseline")]
        self.assertEqual(2, len(sets))  # the two days' baseline sets, conditional updates
        self.assertTrue(all((m == "PUT") == (i in sets) and s == "final"
                            for m, _, s, i in first if s is not None))
        with open(log + ".store") as f:
            stored = json.load(f)["stored"]
        # The user corrects the age of test 1 (as the other-information dialog stores it).
        write_case(self.folder, 1, "2026-05-03 10:15", "SN1001", age=53)
        second = self.post(url)
        self.assertEqual(0, second.returncode, second.stderr.decode())
        self.assertIn(b"\n0 created, 34 already there\n", b"\n" + second.stdout)
        sent = self.requests(log)[-1]["requests"]
        amended = [(m, kind, ident) for m, kind, s, ident in sent if s == "amended"]
        self.assertEqual(10, len(amended))  # its report, its 7 values, height and weight
        self.assertTrue(all(m == "PUT" for m, _, _ in amended))
        report_id = next(i for _, kind, i in amended if kind == "DiagnosticReport")
        # The same identifiers as the first post; the other tests stay final.
        self.assertIn(report_id, [i for _, kind, _, i in first if kind == "DiagnosticReport"])
        self.assertEqual({i for m, _, s, i in first} - {i for _, _, i in amended},
                         {i for m, _, s, i in sent if s != "amended"})
        with open(log + ".store") as f:
            state = json.load(f)
        self.assertEqual(stored, state["stored"])
        self.assertIn(report_id, state["amended"])
        # Once the server has the amended report, a file export says amended too.
        r = run(["export", "--fhir", "12", "--user", "Ann"], cwd=self.root)
        exported = json.loads(r.stdout)
        self.assertEqual(["amended", "final", "final"],
                         sorted(r["status"] for r in resources(exported, "DiagnosticReport")))
        self.assertEqual(0, FhirExportTest.validate(self, exported).returncode)

    def test_a_certificate_the_system_does_not_trust_is_refused(self):
        cert, key = (os.path.join(self.root, n) for n in ("cert.pem", "key.pem"))
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
        url, log = self.server("accept", tls=(cert, key))
        r = self.post(url)
        self.assertEqual(1, r.returncode)
        self.assertIn(b"nothing was sent to the server", r.stderr)
        self.assertFalse(os.path.exists(log))  # no request got through

    def test_a_rejection_is_shown_and_fails(self):
        url, _ = self.server("reject")
        r = self.post(url)
        self.assertEqual(1, r.returncode)
        err = r.stderr.decode()
        self.assertIn("HTTP 400", err)
        self.assertIn('error invalid: Observation.code: unknown code "\\x1B[31m" '
                      "[Bundle.entry[4].resource.code]", err)

    def test_a_server_that_does_not_answer_times_out(self):
        url, log = self.server("silent")
        start = time.monotonic()
        r = self.post(url, extra=["--timeout", "2"], timeout=30)
        elapsed = time.monotonic() - start
        self.assertEqual(1, r.returncode)
        self.assertIn(b"no answer within", r.stderr)
        self.assertLess(elapsed, 10)
        self.assertEqual(1, len(self.requests(log)))
        # The server has the Bundle: the message must not say that nothing was sent.
        self.assertIn(b"the Bundle was sent, but no answer within 2 s; whether the server stored "
                      b"it is not known", r.stderr)
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            closed = "http://127.0.0.1:%d/fhir" % s.getsockname()[1]
        r = self.post(closed)
        self.assertEqual(1, r.returncode)
        self.assertIn(b"nothing was sent to the server: ", r.stderr)

    def post_measured(self, url, extra=()):
        """The post as a child of its own: exit status, standard error, seconds and peak RSS."""
        env = dict(os.environ, TZ="Europe/Berlin")
        env.pop("KX30_FHIR_TOKEN", None)
        start = time.monotonic()
        child = subprocess.Popen([CTL, "export", "--fhir", "12", "--user", "Ann", "--post", url] +
                                 list(extra), cwd=self.root, env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE)
        timer = threading.Timer(60, child.kill)
        timer.start()
        err = child.stderr.read()
        _, status, usage = os.wait4(child.pid, 0)
        timer.cancel()
        child.returncode = os.waitstatus_to_exitcode(status)
        child.stderr.close()
        return child.returncode, err, time.monotonic() - start, usage.ru_maxrss * 1024

    def test_an_answer_past_the_limit_is_cut_off_in_bounded_memory(self):
        # Against an answer read whole: the same post to a server that answers at once.
        _, _, _, baseline = self.post_measured(self.server("accept")[0])
        for mode in ("huge", "endless"):
            status, err, seconds, peak = self.post_measured(self.server(mode)[0])
            self.assertEqual(1, status, (mode, err))
            self.assertIn(b"the Bundle was sent, but the server's answer is larger than the "
                          b"16 MiB that are read", err, mode)
            self.assertLess(seconds, 20, mode)
            # AddressSanitizer holds freed memory back (its quarantine, 256 MiB), so a sanitized
            # kx30ctl gets that much more room; unbounded reading takes gigabytes either way.
            room = (128 + (256 if "ASAN_OPTIONS" in os.environ else 0)) << 20
            self.assertLess(peak - baseline, room, (mode, peak, baseline))
        # Below the limit, an answer padded to 15 MiB is read and judged.
        url, _ = self.server("padded")
        r = self.post(url)
        self.assertEqual(0, r.returncode, r.stderr.decode())
        self.assertIn(b"\n34 created, 0 already there\n", b"\n" + r.stdout)

    def test_a_dripping_answer_ends_at_the_deadline(self):
        url, _ = self.server("drip")
        start = time.monotonic()
        r = self.post(url, extra=["--timeout", "3"], timeout=30)
        elapsed = time.monotonic() - start
        self.assertEqual(1, r.returncode)
        self.assertIn(b"the Bundle was sent, but the answer did not end within 3 s; whether the "
                      b"server stored it is not known", r.stderr)
        self.assertLess(elapsed, 8)

    def test_an_answer_shorter_than_its_length_is_an_error(self):
        url, log = self.server("short")
        r = self.post(url)
        self.assertEqual((1, b""), (r.returncode, r.stdout), r.stderr.decode())
        self.assertRegex(r.stderr, rb"the Bundle was sent, but the answer was cut short: (\d+) of "
                                   rb"the \d+ bytes it announced came; whether the server stored "
                                   rb"it is not known")
        self.assertEqual(1, len(self.requests(log)))


if __name__ == "__main__":
    CTL, MODULES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
