// kx30ctl export --fhir: the cases of a folder as an HL7 FHIR R4 transaction Bundle, written to
// standard output or sent to a FHIR server.
#pragma once

#include <string>
#include <vector>

extern const char* const kFhirExportUsage;

// `args` are the arguments of `export`, --fhir among them.
int RunFhirExport(const std::vector<std::string>& args);
