#pragma once

struct kuvo_frame_hdr;

// The G.711 frames of a talk session's audio batch (callback kind 3): 36-byte
// header + 320 bytes each, back to back. Each frame must carry the frame
// start code, frame type 8 and a length of 320 that fits the buffer; the walk
// ends at the first frame that does not. play gets every good frame; returns
// how many there were. Other kinds hold no sound and give 0.
int talk_audio_frames(int kind, const void *data, int len, void (*play)(const kuvo_frame_hdr *));
