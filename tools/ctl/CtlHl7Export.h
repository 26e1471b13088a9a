// kx30ctl export --hl7: the cases of a folder as HL7 v2.5.1 ORU^R01 messages, written to standard
// output or a file, or sent to an MLLP listener.
#pragma once

#include <string>
#include <vector>

extern const char* const kHl7ExportUsage;

// `args` are the arguments of `export`, --hl7 among them.
int RunHl7Export(const std::vector<std::string>& args);
