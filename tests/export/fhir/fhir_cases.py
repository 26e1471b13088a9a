"""Case files for the FHIR export tests, written byte for byte in the stored layout (a 204-byte
header, the 72-byte results, 8-byte curve samples; little-endian)."""
import os
import struct


def field(text, width):
    data = text.encode("utf-8")[: width - 1]
    return data + b"\0" * (width - len(data))


def case_bytes(number, date_time, serial, sex=1, age=52, height=181, weight=80, step_volume=10,
               results=(4.35, 2.61, 7.2, 60.0, 6.1, 3.9, 1.2, 2.9), samples=((0, 0), (1000, 40))):
    header = struct.pack("<ii20siiiiii20si100sii20s", 1, number, b"\0" * 20, sex, 0, 1, age,
                         height, weight, field(date_time, 20), step_volume,
                         field("%d.dt" % number, 100), 0, 0, field(serial, 20))
    assert len(header) == 204
    body = struct.pack("<8dii", *results, len(samples), 0)
    body += b"".join(struct.pack("<ii", t, s) for t, s in samples)
    return header + body


def write_case(folder, number, *args, **kwargs):
    path = os.path.join(folder, "%d.dt" % number)
    with open(path, "wb") as f:
        f.write(case_bytes(number, *args, **kwargs))
    return path
