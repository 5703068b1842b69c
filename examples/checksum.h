/*
 * checksum.h - the extension module checksum.dll (checksum.c): CRC-32
 * checksums for the language, and the place the module was loaded from,
 * where it would find files of its own. Shared by the module and the
 * programs that load it (extension.c).
 */
#ifndef CHECKSUM_H
#define CHECKSUM_H

#include <zvssn31.h>

/* The value name under OrvelExtensions\2.0, and the specification that
 * names it for ORVORXGetMsgProc: an asterisk and the name. */
#define CHECKSUM_NAME "Checksum"
#define CHECKSUM_STAR_NAME "*Checksum"

/* What message 1 answers: version 2.0. */
#define CHECKSUM_VERSION 0x20000u

/* The slot table of the object message 2 makes. */
typedef struct ChecksumSlots {
    uint32_t (ORVAPI *QueryInterface)(void *self, const void *iid, void **out);
    uint32_t (ORVAPI *AddRef)(void *self);
    uint32_t (ORVAPI *Release)(void *self);
    /* The CRC-32 (as zip and PNG compute it) of `length` bytes. */
    uint32_t (ORVAPI *Crc32)(void *self, const void *data, uint32_t length);
    /* Copies the path the module was loaded from (message 11) into the
     * buffer, always terminated: its length, or 0 when it does not fit. */
    uint32_t (ORVAPI *LoadedFrom)(void *self, char *buffer, uint32_t size);
} ChecksumSlots;

typedef struct ChecksumObject {
    const ChecksumSlots *slots;
} ChecksumObject;

#endif /* CHECKSUM_H */
