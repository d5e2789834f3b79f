#include "archive/dossaly_settings.h"

#include <gtest/gtest.h>

#include "archive/dy_doc_type_info.h"
#include "archive_test_support.h"
#include "base/app_globals.h"
#include "base/ini_file2.h"
#include "platform/rtl/file_io.h"

namespace qv {
namespace {

class DossalySettings : public ::testing::Test {
protected:
  DossalySettings() { ArchiveIniFile = folder.File("Dossaly.ini"); }

  TArchiveTestFolder folder;
  TCapturedBoxes boxes;
  TDY_OwnedList<TDY_DocInfo> docs;
  TDY_DocTypeList types;
};

// The list as stored, a missing section in it with the defaults, and a damaged count that
// reaches past the last section: that tail makes no entries, so a save writes what is there
// instead of a hundred thousand empty sections.
TEST_F(DossalySettings, ADamagedDocumentCountIsBoundedByTheSections) {
  WriteFileAtomic(ArchiveIniFile, "[Dossaly]\nDataPath=" + folder.File("data") +
                                      "\nNumDocs=100000\n"
                                      "[Document0]\nName=A\nFileName=T/A.xml\nDocTypeID=2\nDocOpen=1\n"
                                      "[document2]\nname=C\nFILENAME=T/C.xml\nDocTypeID=x\n"
                                      "[Document0]\nName=second A never read\n");
  ASSERT_TRUE(LoadDossalySettings(docs, types));
  EXPECT_EQ(ArchiveDataPath, folder.File("data") + "/");
  ASSERT_EQ(docs.Count(), 3);
  EXPECT_EQ(docs.Get(0)->Name, "A");
  EXPECT_EQ(docs.Get(0)->FileName, "T/A.xml");
  EXPECT_EQ(docs.Get(0)->TypeID, 2);
  EXPECT_TRUE(docs.Get(0)->DocOpen);
  EXPECT_EQ(docs.Get(1)->Name, "");  // a missing section in the list: the defaults
  EXPECT_EQ(docs.Get(1)->TypeID, -1);
  EXPECT_EQ(docs.Get(2)->Name, "C");
  EXPECT_EQ(docs.Get(2)->FileName, "T/C.xml");
  EXPECT_EQ(docs.Get(2)->TypeID, -1);
  EXPECT_FALSE(docs.Get(2)->DocOpen);

  SaveDossalySettings(docs, types);
  TIniFile2 ini(ArchiveIniFile);
  EXPECT_EQ(ini.ReadInteger("Dossaly", "NumDocs", -1), 3);
  EXPECT_EQ(ini.ReadAllSections().size(), 4u);  // [Dossaly] and three documents
  TDY_OwnedList<TDY_DocInfo> again;
  ASSERT_TRUE(LoadDossalySettings(again, types));
  ASSERT_EQ(again.Count(), 3);
  EXPECT_EQ(again.Get(2)->FileName, "T/C.xml");
  EXPECT_TRUE(boxes.Texts.empty());
}

// A relative data folder lies in the home, wherever the program was started from, and is stored
// relative again while it names the data folder; a folder moved to is stored as it is.
TEST_F(DossalySettings, ARelativeDataFolderLiesInTheHome) {
  struct TKeptHome {
    std::string kept = ExePath;
    ~TKeptHome() { ExePath = kept; }
  } kept_home;
  const std::string home = folder.File("home/");
  ExePath = home;
  const struct {
    std::string stored, data_path, saved;  // saved: "" when the data folder moves first
  } cases[] = {
      {"Archive", home + "Archive/", "Archive/"}, {"Sub\\Data", home + "Sub/Data/", "Sub/Data/"},
      {"", home + "Dossaly/", home + "Dossaly/"}, {folder.File("data"), folder.File("data/"), folder.File("data/")},
      {"Archive", home + "Archive/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    WriteFileAtomic(ArchiveIniFile, "[Dossaly]\nDataPath=" + c.stored + "\n");
    EXPECT_EQ(StoredArchiveDataPath(ArchiveIniFile, home), c.data_path);
    LoadDossalySettings(docs, types);
    EXPECT_EQ(ArchiveDataPath, c.data_path);
    if (c.saved.empty()) ArchiveDataPath = folder.File("moved/");
    SaveDossalySettings(docs, types);
    EXPECT_EQ(TIniFile2(ArchiveIniFile).ReadString("Dossaly", "DataPath", ""),
              c.saved.empty() ? folder.File("moved/") : c.saved);
  }
}

TEST_F(DossalySettings, WithoutTheFileTheListStays) {
  docs.Add(std::make_unique<TDY_DocInfo>());
  EXPECT_FALSE(LoadDossalySettings(docs, types));
  EXPECT_EQ(docs.Count(), 1);
}

}  // namespace
}  // namespace qv
