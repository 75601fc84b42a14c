// For process-level tests of the program: when ZORCLIENT_MESSAGE_LOG names a file, message boxes
// are not shown; each one's caption and text are appended to the file as a UTF-8 line
// ("caption|text") and answered with IDOK.
#pragma once

void InstallTestMessageLog();
