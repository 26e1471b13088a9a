"""kx30ctl users set as an administrator runs it, and what the identity changes: the GLI values of
`kx30ctl case`, the CSV, the FHIR and the HL7 export at the decimal age of a birth date (compared with
tests/eval/gli_reference.py, an independent implementation of the GLI Global equations), and
PID of the HL7 message from the MRN, names and birth date (read back with python3-hl7).

Usage: ctl_identity_test.py KX30CTL"""
import csv
import datetime
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest

import hl7

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "export", "fhir"))
sys.path.insert(0, os.path.join(HERE, "..", "eval"))
import gli_reference  # noqa: E402
from fhir_cases import write_case  # noqa: E402

CTL = None
FEV1, FVC = 2.61, 4.35  # the results of fhir_cases.case_bytes: FVC first, then FEV1


def run(args, cwd, stdin=None):
    return subprocess.run([CTL] + args, capture_output=True, cwd=cwd, input=stdin, timeout=120,
                          env=dict(os.environ, TZ="Europe/Berlin"))


def gli_lines(stdout):
    return {k: float(v) for k, v in (l.split("\t", 1) for l in stdout.decode().splitlines()
                                     if l.startswith("GLI_") and "\t" in l)}


class CtlIdentityTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        with open(os.path.join(self.root, "System.ini"), "w") as f:
            f.write("[SYSTEM]\nGLI=1\n")
        r = run(["users", "add", "Ann", "--password-stdin"], self.root, b"pw\n")
        self.assertEqual(0, r.returncode, r.stderr.decode())
        # A man of 52 whole years as the device stored them, 181 cm.
        write_case(os.path.join(self.root, "Case", "1"), 1, "2026-05-03 10:15", "SN1001",
                   sex=1, age=52, height=181)

    def tearDown(self):
        self.tmp.cleanup()

    def show(self):
        r = run(["users", "show", "Ann"], self.root)
        self.assertEqual(0, r.returncode, r.stderr.decode())
        return r.stdout.decode().rstrip("\n").split("\t")

    def test_set_keeps_the_parts_given_and_refuses_bad_input(self):
        r = run(["users", "set", "Ann", "--mrn", "A-1", "--birth-date", "1985-03-17",
                 "--given", "王", "--family", "O'Neil"], self.root)
        self.assertEqual((0, b""), (r.returncode, r.stderr))
        kept = ["1", "Ann", "A-1", "1985-03-17", "王", "O'Neil"]
        self.assertEqual(kept, self.show())
        # Two days on, so that it is the future in kx30ctl's time zone too.
        tomorrow = (datetime.date.today() + datetime.timedelta(days=2)).isoformat()
        for args, message in (
                (["--birth-date", "1985-02-29"], "no date of the calendar"),
                (["--birth-date", tomorrow], "in the future"),
                (["--birth-date", "17.03.1985"], "YYYY-MM-DD"),
                (["--birth-date", "1849-12-31"], "before 1850"),
                (["--mrn", "x" * 41], "The MRN has more than 40 characters"),
                (["--family", "y" * 51], "The family name has more than 50 characters"),
                (["--given", "a\tb"], "control character"),
                # A bad part refuses the good ones given with it.
                (["--mrn", "B-2", "--birth-date", "1985-13-01"], "no date of the calendar"),
                ([], "set needs"),
                (["--mrn", "1", "--mrn", "2"], "given twice")):
            r = run(["users", "set", "Ann"] + args, self.root)
            self.assertEqual(2, r.returncode, args)
            self.assertIn(message, r.stderr.decode(), args)
            self.assertEqual(kept, self.show(), args)
        self.assertEqual(1, run(["users", "set", "Bob", "--mrn", "1"], self.root).returncode)
        # An empty value clears that part only.
        self.assertEqual(0, run(["users", "set", "Ann", "--given", ""], self.root).returncode)
        self.assertEqual(["1", "Ann", "A-1", "1985-03-17", "-", "O'Neil"], self.show())

    def test_the_gli_values_use_the_decimal_age_of_the_birth_date(self):
        case = os.path.join("Case", "1", "1.dt")
        whole = gli_lines(run(["case", case], self.root).stdout)
        self.assertEqual(0, run(["users", "set", "Ann", "--birth-date", "1985-03-17"],
                                self.root).returncode)
        out = run(["case", case], self.root)
        decimal = gli_lines(out.stdout)
        # The case line keeps the age the device stored.
        self.assertEqual("52", out.stdout.decode().splitlines()[0].split("\t")[7])
        age = (datetime.date(2026, 5, 3) - datetime.date(1985, 3, 17)).days / 365.25
        for ages, values in ((age, decimal), (52.0, whole)):
            expected = gli_reference.evaluate(1, ages, 181, FEV1, FVC)
            names = ["GLI_%s_%s" % (kind, m) for kind in ("PRED", "LLN", "Z")
                     for m in gli_reference.MEASURES]
            for name, e in zip(names, expected):
                self.assertAlmostEqual(e, values[name], delta=abs(e) * 1e-12, msg=(ages, name))
        self.assertNotAlmostEqual(whole["GLI_PRED_FEV1"], decimal["GLI_PRED_FEV1"], places=3)

        # The CSV and the HL7 message carry the same values.
        csv_out = run(["export", "Case/1", "--user", "Ann", "--gli"], self.root)
        self.assertEqual(0, csv_out.returncode, csv_out.stderr.decode())
        row = next(csv.DictReader(io.StringIO(csv_out.stdout.decode("utf-8-sig"))))
        self.assertEqual(decimal["GLI_Z_FEV1"], float(row["GLI FEV1 z"]))
        self.assertEqual(decimal["GLI_PRED_FVC"], float(row["GLI FVC pred (l)"]))
        self.assertEqual("52", row["Age (years)"])
        fhir = run(["export", "--fhir", "Case/1", "--user", "Ann"], self.root)
        self.assertEqual(0, fhir.returncode, fhir.stderr.decode())
        fev1 = next(e["resource"] for e in json.loads(fhir.stdout)["entry"]
                    if e["resource"]["resourceType"] == "Observation" and
                    e["resource"]["identifier"][0]["value"].endswith("/FEV1"))
        self.assertEqual(decimal["GLI_LLN_FEV1"], fev1["referenceRange"][0]["low"]["value"])
        message = self.hl7()
        obx = {str(s[3][0][0]): s for s in message.segments("OBX")}
        self.assertEqual(decimal["GLI_Z_FEV1"], float(str(obx["FEV1_Z"][5])))

        # Cleared again: whole years, as before.
        run(["users", "set", "Ann", "--birth-date", ""], self.root)
        self.assertEqual(whole, gli_lines(run(["case", case], self.root).stdout))

    def hl7(self):
        r = run(["export", "--hl7", "Case/1", "--user", "Ann", "--no-stored-diagnosis"],
                self.root)
        self.assertEqual(0, r.returncode, r.stderr.decode())
        return hl7.parse(r.stdout.decode("utf-8").rstrip("\n"))

    def test_pid_carries_the_mrn_the_names_and_the_birth_date(self):
        pid = self.hl7().segment("PID")
        self.assertEqual(("1", "PI"), (str(pid[3][0][0]), str(pid[3][0][4])))
        self.assertEqual("Ann", str(pid[5][0][0]) if len(pid[5][0]) > 1 else str(pid[5]))
        run(["users", "set", "Ann", "--mrn", "M|1^2", "--given", "Ann & Li",
             "--family", "王~O'Neil", "--birth-date", "1985-03-17"], self.root)
        message = self.hl7()
        pid = message.segment("PID")
        self.assertEqual(("M|1^2", "MR"), (message.unescape(str(pid[3][0][0])),
                                           str(pid[3][0][4])))
        self.assertEqual(("王~O'Neil", "Ann & Li"), (message.unescape(str(pid[5][0][0])),
                                                    message.unescape(str(pid[5][0][1]))))
        self.assertEqual("19850317", str(pid[7]))


if __name__ == "__main__":
    CTL = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1], verbosity=2)
