// The call trace's place in the browser: each line to the console and to window.edamaruTrace.
#include "host/trace.h"

#include <cstring>

extern "C" void web_trace(const char* text, int n); // host/web/library.js

namespace host {

Trace::~Trace()
{
    close();
}

// The page has no files: any PC98_TRACE value turns the trace on.
bool Trace::open(const std::string&, std::string&)
{
    fd_ = 0;
    used_ = 0;
    return true;
}

void Trace::flush()
{
    if (fd_ >= 0 && used_ > 0) {
        web_trace(buf_, static_cast<int>(used_));
    }
    used_ = 0;
}

void Trace::close()
{
    flush();
    fd_ = -1;
}

} // namespace host
