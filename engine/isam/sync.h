// Durability of the layer's files: whether changes are synced, and the syncing of one file or of
// the folder that holds it. With sync on (`isamsetsync`), every change is synced when it ends and
// before every rename; callers that rename files beside a database sync the same way.
#pragma once

// Whether changes are made durable now, as `isamsetsync` last set it.
extern bool isamsyncing;

// With sync on, the file `path` (none when null), or the directory that holds `path`, synced;
// false when that fails. Always true with sync off.
bool syncfile(const char* path);
bool syncdirectory(const char* path);
