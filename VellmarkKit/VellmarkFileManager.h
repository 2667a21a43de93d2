#pragma once

#include <QString>

#include <optional>

// The kit's file-manager extension: where the system keeps a kind of folder for a domain.
class VellmarkFileManager
{
public:
    VellmarkFileManager() = delete;

    static constexpr quint32 kApplicationSupportFolderType = 0x61737570; // 'asup'
    static constexpr int kUserDomain = -32763;

    // The full path of the folder, or nothing when the system has none. Application support in the user domain is
    // the XDG data home (~/.local/share, XDG_DATA_HOME honoured). Nothing is created.
    static std::optional<QString> findSystemFolderType(quint32 folderType, int domain);
};
