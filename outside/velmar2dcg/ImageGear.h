#pragma once
// The imaging kit's error text: here the last error the picture library (Magick++) reported.

// Copies the text into `buffer` (at most size − 1 bytes and a terminating zero); its length.
int ImageGearError(int code, const char* path, char* buffer, int size);
