#pragma once
// The archive's settings file "Dossaly.ini" (ArchiveIniFile): the options of section [Dossaly],
// the document list in sections [Document<i>] and, through the catalogue, the document types.
#include <cstdint>
#include <string>

#include "archive/dy_doc_content.h"

namespace qv {

class TDY_DocTypeList;

// When the file exists: the options into the archive globals and the document list replaced by
// the entries of [Document0] to [Document<NumDocs-1>]. A NumDocs beyond the last document
// section the file holds is damage: entries after that section are not made. Then, file or not,
// the catalogue. True when the document list was replaced.
bool LoadDossalySettings(TDY_OwnedList<TDY_DocInfo>& docs, TDY_DocTypeList& types);
// The options, the document list and the catalogue in one rewrite of the file, the sections of
// the stored counts erased first. Raises with the file's name and the reason; an entry's name or
// file with a control character or with blanks at its ends is refused (EStoredFieldError) and
// nothing is written.
void SaveDossalySettings(const TDY_OwnedList<TDY_DocInfo>& docs, const TDY_DocTypeList& types);
// The data folder that the settings file ini_file names, as the load sets it (a relative one lies
// in home); home + "Dossaly/" when the file or its key is missing. Reads only.
std::string StoredArchiveDataPath(const std::string& ini_file, const std::string& home);

}  // namespace qv
