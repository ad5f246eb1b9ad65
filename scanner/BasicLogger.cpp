#include "BasicLogger.h"

#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <iostream>

namespace brantel
{
void BasicLogger::loggerSetup (const std::string& loggerName, const std::string& logFilePath)
{
    static bool initialized = false;

    if (initialized)
        return;

    initialized = true;

    // One worker keeps the records of all threads in the order they were queued; a full queue
    // blocks the caller rather than losing records of a scan that is about to crash.
    spdlog::init_thread_pool (8192, 1);

    try
    {
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt> (logFilePath, false);
        auto logger = std::make_shared<spdlog::async_logger> (loggerName,
                                                              std::move (sink),
                                                              spdlog::thread_pool(),
                                                              spdlog::async_overflow_policy::block);
        logger->set_pattern ("[%Y-%m-%d_%H:%M:%S %e] [%^%l%$] [thread %t] [%!:%#] %v", spdlog::pattern_time_type::local);
        spdlog::set_default_logger (std::move (logger));
    }
    catch (const spdlog::spdlog_ex& e)
    {
        // Nobody reads the scanner's standard error unless it was started by hand.
        std::cerr << "Probehost: cannot open the log " << logFilePath << ": " << e.what() << '\n';
    }

    spdlog::set_level (spdlog::level::debug);
    spdlog::flush_every (std::chrono::seconds (3));
}

} // namespace brantel
