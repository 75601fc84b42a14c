// A new random GUID as text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X" (36 characters and
// a NUL in `buffer`, which must hold 37).
#pragma once

void MakeGuidText(char* buffer);
