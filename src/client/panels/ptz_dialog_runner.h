#pragma once

class QDialog;
class QWidget;

// Opens the PTZ dialog for one channel: modal, on the heap, deleted when it
// closes (or with its parent). No nested event loop runs it.
QDialog *runPtzDialog(int channel, int channelCount, QWidget *parent);
