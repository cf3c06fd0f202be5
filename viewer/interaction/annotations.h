#pragma once
// Annotations: numbered text labels fixed to voxels of the open data set, kept in a ".ann"
// text file beside the data ("%03d %04d %04d %04d %s" a line: number, x, y, z, text).
//
// The list grows as needed, so every annotation read or picked survives the next save; the
// reader takes the four numbers as blank-separated fields, so numbers above 999 and
// coordinates above 9999, which the writer writes wider, read back too.

#include <string>
#include <vector>

#include "viewer/render/view_transform.h"

namespace volmira {

struct AnnotationRecord {
  int number = 0;
  int x = 0, y = 0, z = 0;
  int screenX = 0, screenY = 0;  // where the marker was last drawn, view pixels
  std::string text;
  int left = 0, top = 0, right = 0, bottom = 0;  // the label box as last drawn
};

struct AnnotationList {
  std::vector<AnnotationRecord> records;
  int nextNumber = 0;  // the number the next pick gives
  // The annotations as last read from the file or written to it: a save touches the file only
  // when the user changed them, so a file the reader could not use (or a link) stays as it is.
  std::vector<AnnotationRecord> asRead;
  // A number, place or text differs from what the file holds.
  bool Changed() const;
};

std::string AnnFilePath(const std::string& dataPath);
std::string FormatAnnLine(const AnnotationRecord& r);
// One line of a ".ann" file; false for a damaged line (fewer than four whole numbers).
bool ParseAnnLine(const std::string& line, AnnotationRecord* out);
// Fills the list from the file (emptied first). False when there is no file.
bool LoadAnnFile(const std::string& dataPath, AnnotationList& list);
// Writes the list, or deletes the file when the user deleted every annotation it held; nothing
// when the list is as read. False when a write failed (errno tells why).
bool SaveAnnFile(const std::string& dataPath, AnnotationList& list);

// The record whose voxel projects nearest projection pixel (px, py) through rotation m and
// pivot c (squared pixel distance; the earliest wins a tie); -1 when none projects on the
// image.
int FindNearestAnnotation(const AnnotationList& list, const Matrix3& m, const std::array<int, 3>& c,
                          int mipSize, int px, int py, const VolumeSize& size);
// Removes record i; removing the last record gives its number back.
void RemoveAnnotation(AnnotationList& list, int i);

// The label of a diameter d in millimetres ("㎜"), with "#number  " first when `withIndex`.
std::string DiameterLabel(double d, int number, bool withIndex);

}  // namespace volmira
