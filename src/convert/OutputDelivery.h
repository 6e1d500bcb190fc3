#pragma once
// Putting the finished video under its output name: the name made free ("talk.avi" taken:
// "talk1.avi", ...) and taken at the moment of the move, so that no file of the user's (nor one
// that appeared meanwhile) is ever replaced; the name it got is stored as key::OutputFileName.
//
// Thread-safety: any thread (the progress dialog's and the conversion worker's).

#include <string>

// Moves the finished file (the saved recording, or the encoder's output made in the recording's
// private folder) to output or its first free numbered name, and stores that name as
// key::OutputFileName; 0 or the errno of the failure (the file then stays where it was).
int DeliverToOutput(const std::string& finished, std::string& output);

// Where the encoder writes before the output is put in place: a private folder of ours
// (mkdtemp, 0700) in the output's folder, on the disk the output goes to and where nobody else
// can plant or replace anything; the recording's own folder when none can be made there.
std::string EncoderOutputBeside(const std::string& recording, const std::string& output);
// Removes what EncoderOutputBeside made in the output's folder, once the output has left it.
void RemoveEncoderFolder(const std::string& encoded);
