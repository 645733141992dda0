#pragma once
// Process-wide memory set-up for programs that draw big meshes.
//
// A million-triangle mesh fills a few hundred megabytes of vertex arrays, in our scene and again
// inside the OpenGL driver (Mesa copies every buffer). First touching that memory in 4 KB pages
// costs more than building the arrays, so the programs ask the C library to back its large
// allocations with transparent huge pages. The C library reads that setting only at start-up,
// so the program starts itself once more with it set.

namespace tessik {

// Adds glibc.malloc.hugetlb=1 to GLIBC_TUNABLES unless that setting is named there already;
// true when the environment changed. A program started from this one afterwards reads it at its
// start: tessik sets it before it runs tessik-render, which then needs no restart of its own.
bool ask_for_huge_page_malloc();

// When the environment does not yet ask the C library for huge pages (GLIBC_TUNABLES without
// glibc.malloc.hugetlb), adds that setting and replaces the process with a fresh copy of the same
// program file and arguments, which keeps the program's name. In that fresh copy the call puts
// GLIBC_TUNABLES back as the program was given it (unset, or its old value), so programs it starts
// do not inherit the setting. Returns only when nothing was changed, after such a restart, or when
// the new start failed, in which case the program simply goes on without the setting. Never uses
// a shell.
void restart_with_huge_page_malloc(char** argv);

// For a program that draws once and exits: memory it frees stays with it for its next requests
// instead of going back to the system, to come back as fresh pages the kernel clears again. The
// driver frees and asks again for megabytes at a time while it draws. Blocks of 32 MiB and more
// keep their own mappings and still go back when freed.
void keep_freed_memory();

// For a long-running program after a big piece of work on a thread of its own (a design read and
// its scene built): the memory that work freed goes back to the system. The C library keeps what
// a thread frees in that thread's own heap, where nothing else asks for it again, so without this
// the window would go on holding the reader's and the scene builder's scratch space.
void return_freed_memory();

}  // namespace tessik
