// libjpeg's error handling turned into returns: the error manager that the decoder and the
// encoder install, and the jump that carries the library's message back to the caller.
#pragma once

#include <csetjmp>
#include <cstdio> // jpeglib.h expects FILE and size_t to be declared before it

#include <jpeglib.h>

namespace parklane::jpeg {

// libjpeg's default error_exit ends the process. This manager jumps back to the function that
// started the work instead, carrying the library's own message text.
//
// Everything between setjmp and a jump is C code or the trivial callbacks of these files, and
// the functions that call setjmp keep their C++ objects (images, buffers, texts) in a context
// owned by their caller, so a jump never skips a destructor.
struct ErrorManager {
    jpeg_error_mgr pub; // first member: libjpeg hands the callbacks a pointer to it
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    // What EmitMessage needs to tell a cut-off picture from one that only lacks its end marker.
    bool multiScan;       // later scans refine or complete the picture
    bool endedEarly;      // the data ran out before the end marker
    bool pictureComplete; // every scanline has been read
    bool tooManyScans;    // refused by the scan count, with no library message
    char endedEarlyMessage[JMSG_LENGTH_MAX];
};

// Sets the manager up and returns what goes into the decompressor's or compressor's err.
jpeg_error_mgr* InstallErrorManager(ErrorManager& err);

// Stops the work at once and jumps back with the manager's message.
[[noreturn]] void JumpWithMessage(j_common_ptr cinfo);

} // namespace parklane::jpeg
