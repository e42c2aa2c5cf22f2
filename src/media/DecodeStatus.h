#pragma once

// The result of one decoder step, read by the decode loop.
enum class DecodeStatus : int {
    Ok = 0,           // the step ran: a packet or an image was decoded or requested
    Busy = 1,         // no worker was free to take the step; retry later
    StartReached = 2, // decoding backwards delivered the first frame
    EndReached = 3,   // the end of the stream (or of the file list) was reached
};
