"""The patient identity of the FHIR export, as a clinic runs it: each program folder's user
database makes its own identifier system, so that the user 1 of two folders are two patients on
one server; a user's MRN (with FHIRMRNSYSTEM), names and birth date reach the Patient, which is
then found by Patient?identifier=SYSTEM|MRN; and the Bundle still passes the validators.

Usage: fhir_identity_test.py KX30CTL VALIDATOR_NODE_MODULES"""
import json
import os
import subprocess
import sys
import tempfile
import unittest
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from fhir_cases import write_case  # noqa: E402

CTL = MODULES = None
OLD_SYSTEM = "urn:uuid:c4189502-145f-5501-945a-51783730c6e2"
MRN_SYSTEM = "https://hospital.example/fhir/sid/mrn"


def run(args, cwd, stdin=None):
    env = dict(os.environ, TZ="Europe/Berlin")
    env.pop("KX30_FHIR_TOKEN", None)
    return subprocess.run([CTL] + args, capture_output=True, env=env, cwd=cwd, input=stdin,
                          timeout=120)


def patients(bundle):
    return [e["resource"] for e in bundle["entry"] if e["resource"]["resourceType"] == "Patient"]


class FhirIdentityTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.server = None

    def tearDown(self):
        if self.server:
            self.server.kill()
            self.server.wait()
            self.server.stdout.close()
        self.tmp.cleanup()

    def program_folder(self, name, settings="", serial="SN1001"):
        """A program folder with the user Ann (ID 1) and one test in Ann's case folder."""
        root = os.path.join(self.tmp.name, name)
        os.mkdir(root)
        with open(os.path.join(root, "System.ini"), "w") as f:
            f.write("[SYSTEM]\nGLI=1\n" + settings)
        r = run(["users", "add", "Ann", "--password-stdin"], root, b"pw\n")
        self.assertEqual(0, r.returncode, r.stderr.decode())
        write_case(os.path.join(root, "Case", "1"), 1, "2026-05-03 10:15", serial)
        return root

    def export(self, root, extra=()):
        r = run(["export", "--fhir", "Case/1", "--user", "Ann"] + list(extra), root)
        self.assertEqual(0, r.returncode, r.stderr.decode())
        return r

    def start_server(self):
        self.server = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "fhir_server.py"), "accept",
             os.path.join(self.tmp.name, "server.log")], stdout=subprocess.PIPE, text=True)
        return "http://127.0.0.1:%s/fhir" % self.server.stdout.readline().strip()

    def search(self, url, query):
        with urllib.request.urlopen(url + "/" + query, timeout=30) as answer:
            return json.load(answer)

    def test_two_program_folders_post_their_user_1_as_two_patients(self):
        url = self.start_server()
        a, b = self.program_folder("a"), self.program_folder("b", serial="SN2002")
        systems = []
        for root in (a, b):
            patient = patients(json.loads(self.export(root).stdout))[0]
            self.assertEqual("1", patient["identifier"][0]["value"])
            systems.append(patient["identifier"][0]["system"])
            # The one --verbose shows, and the same at every export of that folder.
            verbose = run(["--verbose", "users", "list"], root).stderr.decode()
            self.assertIn("identifier system of user IDs %s (the user database's)" %
                          systems[-1], verbose)
            # Everything is new on the server for each folder: its patient too (before, the
            # second folder's test was filed under the first folder's patient).
            r = self.export(root, ["--post", url])
            self.assertEqual(b"13 created, 0 already there", r.stdout.splitlines()[-1])
        self.assertNotEqual(systems[0], systems[1])
        for s in systems:
            self.assertRegex(s, r"^urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                r"[0-9a-f]{12}$")
            self.assertNotEqual(OLD_SYSTEM, s)
        self.assertEqual(2, self.search(url, "Patient")["total"])
        # FHIRIDSYSTEM still overrides the database's: both folders then post one patient.
        for root in (a, b):
            with open(os.path.join(root, "System.ini"), "a") as f:
                f.write("FHIRIDSYSTEM=https://hospital.example/kx30-users\n")
            self.export(root, ["--post", url])
        self.assertEqual(1, self.search(
            url, "Patient?identifier=" +
            urllib.parse.quote("https://hospital.example/kx30-users|1", safe=""))["total"])

    def test_a_user_with_an_mrn_is_found_by_it_and_the_bundle_validates(self):
        url = self.start_server()
        root = self.program_folder("a", "FHIRMRNSYSTEM=%s\n" % MRN_SYSTEM)
        r = run(["users", "set", "Ann", "--mrn", "MRN-0042|7", "--given", "Ann Marie",
                 "--family", "O'Neil", "--birth-date", "1974-02-28"], root)
        self.assertEqual(0, r.returncode, r.stderr.decode())
        bundle = json.loads(self.export(root).stdout)
        path = os.path.join(self.tmp.name, "bundle.json")
        with open(path, "w") as f:
            json.dump(bundle, f)
        v = subprocess.run(["node", os.path.join(HERE, "validator", "validate.js"), MODULES, path],
                           capture_output=True, text=True)
        self.assertEqual(0, v.returncode, v.stdout + v.stderr)

        self.export(root, ["--post", url])
        found = self.search(url, "Patient?identifier=" +
                            urllib.parse.quote(MRN_SYSTEM + "|MRN-0042|7", safe=""))
        self.assertEqual(1, found["total"])
        patient = found["entry"][0]["resource"]
        mr = patient["identifier"][1]
        self.assertEqual(("MR", MRN_SYSTEM, "MRN-0042|7"),
                         (mr["type"]["coding"][0]["code"], mr["system"], mr["value"]))
        self.assertEqual("http://terminology.hl7.org/CodeSystem/v2-0203",
                         mr["type"]["coding"][0]["system"])
        self.assertEqual([{"use": "official", "family": "O'Neil", "given": ["Ann Marie"]}],
                         patient["name"])
        self.assertEqual("1974-02-28", patient["birthDate"])
        # The Patient is still created on the user ID's identifier, so that an MRN given later
        # finds the patient posted before it.
        self.assertTrue(bundle["entry"][0]["request"]["ifNoneExist"].endswith("|1"))

    def test_without_an_mrn_system_the_mrn_is_not_sent(self):
        root = self.program_folder("a")
        run(["users", "set", "Ann", "--mrn", "0042"], root)
        patient = patients(json.loads(self.export(root).stdout))[0]
        self.assertEqual(1, len(patient["identifier"]))
        self.assertEqual([{"text": "Ann"}], patient["name"])
        self.assertNotIn("birthDate", patient)


if __name__ == "__main__":
    CTL, MODULES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
