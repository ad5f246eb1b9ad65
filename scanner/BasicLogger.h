#pragma once

#include <string>

namespace brantel
{
/**
    Sets up the scanner program's log: one asynchronous logger writing to a file that is only
    ever appended to, flushed every three seconds, which becomes the default logger so that the
    SPDLOG_* macros reach it with their function name and line.
*/
class BasicLogger
{
public:
    /** Does its work on the first call in a process only; later calls change nothing. */
    static void loggerSetup (const std::string& loggerName, const std::string& logFilePath);
};

} // namespace brantel
