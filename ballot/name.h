// The voter's handle, and from the end of the handle prompt on the name of
// the ballot file made from it.
#pragma once

constexpr int NAME_SIZE = 14;
// The handle field's cells: the longest handle.
constexpr short HANDLE_LENGTH = 9;

// Zero at start. Byte text, as the line editor fills it.
extern unsigned char Name[NAME_SIZE];
