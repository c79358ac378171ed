// libjpeg errors and warnings turned into a jump back to the caller with the library's text.
#include "camera/jpeg/JpegErrors.h"

#include <cstring>

// After jpeglib.h, whose configuration decides which message codes exist.
#include <jerror.h>

namespace parklane::jpeg {
namespace {

void ErrorExit(j_common_ptr cinfo) {
    JumpWithMessage(cinfo);
}

// Warnings after which libjpeg goes on with made-up data, grey or garbage, where the compressed
// data of the picture is missing or damaged.
bool MeansDamagedData(int code) {
    switch (code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
        return true;
    default:
        return false;
    }
}

// Replaces the default, which prints warnings on stderr; every warning is still counted in
// num_warnings as the default does. A picture that libjpeg could only finish with made-up data
// ends the decoding as a failure with libjpeg's own text, so a cut-off or damaged picture is
// never shown as if it were the camera's:
// - damaged data fails at once;
// - "Premature end of JPEG file" fails when later scans may be missing (progressive pictures),
//   and in a single-scan picture as soon as the decoder then finds data missing, with the
//   premature-end text. A single-scan picture that only lacks its end marker is whole and shown.
void EmitMessage(j_common_ptr cinfo, int msgLevel) {
    if (msgLevel >= 0) {
        return; // trace messages
    }
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    ++err->pub.num_warnings;
    if (err->pictureComplete) {
        return;
    }
    const int code = err->pub.msg_code;
    if (code == JWRN_JPEG_EOF && !err->endedEarly) {
        err->endedEarly = true;
        (*cinfo->err->format_message)(cinfo, err->endedEarlyMessage);
        if (err->multiScan) {
            JumpWithMessage(cinfo);
        }
    } else if (MeansDamagedData(code)) {
        JumpWithMessage(cinfo);
    }
}

} // namespace

// Once the data has run out, libjpeg goes on as if the end marker had come, and whatever it
// stops on next is a consequence: the premature end is reported as the cause.
void JumpWithMessage(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (err->endedEarly) {
        std::memcpy(err->message, err->endedEarlyMessage, sizeof err->message);
    } else {
        (*cinfo->err->format_message)(cinfo, err->message);
    }
    std::longjmp(err->jump, 1);
}

jpeg_error_mgr* InstallErrorManager(ErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.emit_message = EmitMessage;
    err.message[0] = '\0';
    err.multiScan = false;
    err.endedEarly = false;
    err.pictureComplete = false;
    err.tooManyScans = false;
    return &err.pub;
}

} // namespace parklane::jpeg
