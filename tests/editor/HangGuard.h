#pragma once


#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

/** Guards a step that could wait for a thread without end (closing an editor, destroying a
    download): when the step has not ended within the time given, the test program prints what
    hung and ends at once with a failure, instead of holding the run until CTest's limit. Make it
    before the step and destroy it when the step has ended. */
class HangGuard
{
public:
    HangGuard (int milliseconds, std::string step)
        : thread ([this, milliseconds, what = std::move (step)]
          {
              std::unique_lock<std::mutex> wait (mutex);

              if (! wake.wait_for (wait, std::chrono::milliseconds (milliseconds), [this] { return ended; }))
              {
                  std::printf ("HangGuard: %s did not end within %d ms; the test program stops here\n",
                               what.c_str(), milliseconds);
                  std::fflush (stdout);
                  std::_Exit (1);
              }
          })
    {
    }

    ~HangGuard()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            ended = true;
        }

        wake.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool ended = false;
    std::thread thread;   // last: starts when the rest is ready

    HangGuard (const HangGuard&) = delete;
    HangGuard& operator= (const HangGuard&) = delete;
};
