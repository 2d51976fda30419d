#pragma once

// Keys and values of Safari's "Bookmarks.plist", shared by its reader and writer.
namespace plovermantle::safari {

inline constexpr const char *kChildren = "Children";
inline constexpr const char *kTitle = "Title";
inline constexpr const char *kType = "WebBookmarkType";
inline constexpr const char *kUuid = "WebBookmarkUUID";
inline constexpr const char *kUrl = "URLString";
inline constexpr const char *kUriDictionary = "URIDictionary";
inline constexpr const char *kUriTitle = "title";

inline constexpr const char *kFolderType = "WebBookmarkTypeList";
inline constexpr const char *kLeafType = "WebBookmarkTypeLeaf";

inline constexpr const char *kBarTitle = "BookmarksBar";
inline constexpr const char *kMenuTitle = "BookmarksMenu";
// The deletion folder's title (kDeletionFolderTitle) as it stands in the file.
inline constexpr const char *kDeletionFolderUtf8 = "Deleted by Plovermantle";

} // namespace plovermantle::safari
