// The call trace's place in the browser: each line to the console and to window.edamaruTrace.
#include "host/files/trace.h"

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
    own_.reset(new char[block_size]);
    start_block(own_.get());
    return true;
}

void Trace::flush()
{
    if (fd_ >= 0 && used() > 0) {
        web_trace(buf_, static_cast<int>(used()));
    }
    pos_ = buf_;
}

void Trace::next_block()
{
    flush();
}

void Trace::turn_off()
{
    fd_ = -1;
    own_.reset();
    start_block(nullptr);
}

void Trace::close()
{
    flush();
    turn_off();
}

} // namespace host
