#pragma once

// At start-up the command line's first picture is decoded while the window
// is still being built and shown. Decoding ahead of it then competes with
// the window's first frame for the cores (with a software rasterizer the
// window's composition runs on them too), and the picture reaches the
// screen later. Armed by the start-up, the hold stops the decode worker that
// hands out the first picture until the window's first frame with that
// picture is composed (Release), until the engine sends its workers a
// request that must not wait (play, seek, end of a task, retirement,
// shutdown: EndHold), or for kMaxHoldMs at the most. It holds once per
// arming and changes nothing without it.
//
// Any thread: the state is guarded by a mutex; IsPending reads an atomic.
namespace firstpicturehold {

constexpr int kMaxHoldMs = 1000;

// The start-up, before the window opens the command line's media.
void Arm();
// A decode worker, right after handing out a picture: waits while armed,
// the first time only.
void HoldAfterPicture();
// The window's first frame with a picture is composed: ends the hold, or
// the arming when no worker holds yet. Cheap when nothing is armed.
void Release();
// The engine sends its workers a request: ends a hold, keeps an arming
// (retiring the previous timeline comes before the first picture).
void EndHold();
// Whether armed or holding, so a release is still to come.
bool IsPending();

} // namespace firstpicturehold
