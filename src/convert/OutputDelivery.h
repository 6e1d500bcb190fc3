#pragma once
// Putting the finished video under its output name: the name made free ("talk.avi" taken:
// "talk1.avi", ...) and taken at the moment of the move, so that no file of the user's (nor one
// that appeared meanwhile) is ever replaced; the name it got is stored as
// "AVSettings"/"OutputFileName".
//
// Thread-safety: any thread (the progress dialog's and the conversion worker's).

#include <string>

// Moves the finished file (the saved recording, or the encoder's output made in the recording's
// private folder) to output or its first free numbered name, and stores that name as
// "OutputFileName"; 0 or the errno of the failure (the file then stays where it was).
int DeliverToOutput(const std::string& finished, std::string& output);

// Where the encoder writes before the output is put in place: the recording's own folder (where
// nobody else can plant or replace anything), under a name of the output's extension.
std::string EncoderOutputBeside(const std::string& recording, const std::string& output);
