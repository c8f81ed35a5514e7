#pragma once
// Program code that system database steps run besides their scripts: the office
// information before 7.0.0, the processing control after 8.0.2 and the dictionary input
// settings after 9.0.4. The last two throw on a database error.
// Carries: ConvertOfficeInfo, ConvertJobControl, ConvertDicAutoSettings.

class FbTransaction;

// Moves the office fields of SYSTEMINI row 10 into the environment record and marks a
// row whose switch is 1 as converted. Database errors are reported by the data module's
// routines; false when the system database cannot be read or written.
bool ConvertOfficeInfo();
// JOBCONTROL places to JOBCONTROL2 modules through the old menu layouts.
void ConvertJobControl(FbTransaction& tr);
// SYSDEF's two dictionary modes to the eight typed settings of each operator.
void ConvertDicAutoSettings(FbTransaction& tr);
