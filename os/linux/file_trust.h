// Linux only: whether a file another user may have put in the program's way may be used: the
// rules the log and the state file share.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace lw::os::linux_os {

// The directory that holds a name, as stat and the messages name it: without the last "/"
// (but "/" itself), "." for a name without one.
std::string DirectoryHolding(const std::string& name);

// Whether a symbolic link may be followed: it belongs to this process's effective user or to
// the owner of the directory that holds it, the rule of the kernel's protected_symlinks, here
// applied in every directory. Another user's link in /tmp cannot point the log elsewhere.
bool MayFollowLink(const std::string& name, uid_t user);

// Whether an existing regular file may take the log: in a sticky directory that every user may
// write (/tmp, say), only one that belongs to this process's effective user or to the
// directory's owner, the rule of the kernel's protected_regular, here applied whatever that
// switch says. Another user's file there is not written into.
bool IsOwnedOrSafe(const std::string& name, const struct stat& file, uid_t user);

// What the program does with a file of its own that another user may have put in its way: read
// back what it wrote, or replace it by a rename.
enum class OwnFileUse { kReadBack, kReplaced };

// Why a file that the program reads back what it wrote from (the state file) may not be
// believed: not a regular file, not this user's or root's, more than one link, another user's
// in a sticky directory (as for the log), or larger than maxBytes. Nothing where it may be, or
// where there is no file. To be replaced, a second link is no reason: the rename gives only the
// program's own name the new file, and the other link keeps the old one.
std::optional<std::string> DistrustOfOwnFile(const std::string& name, uid_t user,
                                             std::size_t maxBytes,
                                             OwnFileUse use = OwnFileUse::kReadBack);
// The same judgement of a file already opened (file: its fstat), named name in the report.
std::optional<std::string> DistrustOfOpenedFile(const std::string& name, const struct stat& file,
                                                uid_t user, std::size_t maxBytes,
                                                OwnFileUse use = OwnFileUse::kReadBack);

// Why what lies in directory could be swapped by another user: a directory on the way to it
// (each one its name passes through, those of a link's target included) that another user
// owns, or that users other than this one and root may write without the sticky bit, or a
// directory or link that another user owns in a sticky one others may write. Such a user could
// put a directory of their choosing, or a link to one, where ours stood. Said as "lies under
// /srv/x, which other users may write"; nothing where no such part is. A part that does not
// exist ends the judgement: whatever then opens the path fails.
std::optional<std::string> DistrustOfWay(const std::string& directory, uid_t user, gid_t group);

}  // namespace lw::os::linux_os
