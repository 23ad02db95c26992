/*
 * Defines the shared Name buffer: 14 bytes fit eight stem characters, a '_', ".DAT" and the NUL.
 */
#include "ballot/name.h"

unsigned char Name[NAME_SIZE];
