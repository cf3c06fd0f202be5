#pragma once
// Row texts of the data list that the browser writes itself (volume containers and DICOM
// files; raw and kdz rows come from their MetaImage headers, viewer/data/header_columns.h),
// and the preview's choice of picture and its caption lines.

#include <string>
#include <vector>

#include "viewer/data/header_columns.h"

namespace volmira {

// The cells of a zvol row from its container and profile.
void FormatZvolRow(std::vector<DataListRow>& rows, int row, const std::string& dataPath,
                   DataListLink& link);
// The cells of a DICOM row from its header and the memo of its settings file.
void FormatDicomRow(DataListRow& row, const std::string& dataPath);

// The picture the preview shows for a data path: the thumbnail, else the folder's still
// picture; with the camera requested, the folder's camera.png or the data's .cam. Empty
// `picture` with `keep` set: leave the preview as it is; empty without it: clear.
struct PreviewChoice {
  std::string picture;
  bool keep = false;
};
PreviewChoice ChoosePreviewPicture(const std::string& dataPath, bool camera);

// Decodes a byte-complemented camera picture into `jpegPath`; false when it cannot.
bool DecodeCameraPicture(const std::string& camPath, const std::string& jpegPath);

// A caption line on the preview: y from the top, or from the bottom when fromBottom.
struct PreviewLine {
  int x = 19, y = 0;
  bool fromBottom = false;
  std::string text;
};
// The caption lines of a folder's still or camera picture: study, scan and recon names found
// in the picture's path, the memo, and the acquisition values of the row.
std::vector<PreviewLine> PreviewCaptionLines(const std::string& picture, const DataListRow& row);

}  // namespace volmira
