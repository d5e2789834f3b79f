/*
 * Builds, reads, signs and checks the signature envelope that follows a document's content.
 * CalcDigests takes SHA-1 digests of the content lines and of the entries' Object element. Sign
 * then writes the SignedInfo block that holds both digests and has the RSA component sign its
 * text, keeping the key parts and SignedInfo lines for WriteXml. ReadXml takes an envelope apart
 * line by line and commits its fields only after every line has matched. Checking runs
 * VerifyDigests over the file's content lines, then VerifySignedInfo, which ties the envelope's
 * key to the last signer through the SignerStoredPublicKey hook before verifying the value;
 * RecordsMissingSignature compares the document's own records with the envelope.
 */
#include "archive/dy_signature.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>

#include "archive/archive_globals.h"
#include "archive/dy_crypt.h"
#include "archive/dy_doc_content.h"
#include "base/res_string.h"
#include "crypto/as_coding.h"
#include "crypto/crypto_kit.h"
#include "crypto/crypto_text.h"
#include "crypto/digest_engines.h"
#include "crypto/rsa_cryptography.h"
#include "crypto/x509_certificate.h"
#include "platform/rtl/exception.h"

namespace qv {

// Empty until the archive installs it; VerifySignedInfo then finds no stored key for any signer,
// so no signature can come out valid.
std::function<std::string(const std::string& user_name)> SignerStoredPublicKey;

std::string SignerKeyMismatchMessage(const std::string& user_name) {
  return "Signer's key does not match the stored key of user '" + user_name + "'";
}

namespace {

// ReadXml matches these fixed lines verbatim and the SignedInfo digest text contains them, so
// changing one breaks reading and checking of every stored envelope.
const std::string SignatureOpen = std::string("Signature Id=\"DossalySignature\" xmlns=\"") + SigNamespace + "\"";
const std::string C14NLine = std::string("CanonicalizationMethod Algorithm=\"") + SigC14N + "\" /";
const std::string MethodLine = std::string("SignatureMethod Algorithm=\"") + SigRsaSha1 + "\" /";
const std::string DigestMethodLine = std::string("DigestMethod Algorithm=\"") + SigSha1 + "\" /";
const std::string ContentRef = "Reference URI=\"#DocContent\"";
const std::string SigInfoRef = "Reference URI=\"#SignatureInfo\"";

// The lines are gathered into a small block before hashing, so the engine sees few large
// updates; the document itself is never copied whole.
template <typename Lines>
std::string Sha1Hex(const Lines& lines) {
  // The result does not depend on how the text is split into lines: for lines "ab" and "c" the
  // engine sees a, b, CR, LF, c, CR, LF in order, in updates of at most 16384 bytes.
  digest::Sha1 sha;
  constexpr size_t BlockSize = 16384;
  std::unique_ptr<uint8_t[]> block(new uint8_t[BlockSize]);
  size_t used = 0;
  auto add = [&](const char* data, size_t size) {
    while (size > 0) {
      // The block is flushed only when it is full and more bytes are waiting, so the last partial
      // block is left for the Update after the loop.
      if (used == BlockSize) {
        sha.Update(block.get(), used);
        used = 0;
      }
      const size_t n = std::min(size, BlockSize - used);
      std::memcpy(block.get() + used, data, n);
      used += n;
      data += n;
      size -= n;
    }
  };
  for (const auto& line : lines) {
    add(line.data(), line.size());
    add("\r\n", 2);
  }
  // With no lines, used is 0 and the result is the digest of empty input.
  sha.Update(block.get(), used);
  uint8_t out[digest::Sha1::kSize];
  sha.Final(out);
  return BytesToHexText(out, digest::Sha1::kSize);
}

// This is the exact text that is signed and verified: every line followed by CR LF, the last one
// included, so Sign and VerifySignedInfo have to build it the same way.
std::string LinesText(const TXmlLines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Digests and the signature value are hex texts, and Base64 is applied to that text, not to the
// raw bytes.
std::string Base64Of(const std::string& text) { return Base64Coder().EncodeString(text); }

// The line holds the whole opening (or closing) text of the element, at any indentation.
bool LineHas(std::string_view line, const std::string& text, bool opening = true) {
  // With opening false and text "Reference" this looks for "</Reference>"; a line that contains
  // the text anywhere also matches.
  return line.find((opening ? "<" : "</") + text + ">") != std::string_view::npos;
}

// Reads the Base64 value of tag at index into value; raises on malformed Base64.
bool ReadBase64Value(const TXmlLineViews& lines, int& index, const std::string& tag, std::string& value) {
  // On a false return, index and value are left untouched; ReadXml relies on this to treat a
  // missing SignatureValue as an unsigned envelope.
  std::string raw;
  if (!XmlGetTagText(XmlLineAt(lines, index), tag, raw)) return false;
  value = Base64Coder().DecodeString(raw);
  ++index;
  return true;
}

// Steps through the required lines of a reference.
bool ReadReference(const TXmlLineViews& lines, int& index, const std::string& ref, std::string& digest) {
  // Expects four lines in this order: the reference opening, the DigestMethod line, DigestValue
  // and the closing Reference. On success index ends after them; on a mismatch it stops at the
  // failing line.
  if (!LineHas(XmlLineAt(lines, index), ref)) return false;
  ++index;
  if (!LineHas(XmlLineAt(lines, index), DigestMethodLine)) return false;
  ++index;
  if (!ReadBase64Value(lines, index, "DigestValue", digest)) return false;
  if (!LineHas(XmlLineAt(lines, index), "Reference", false)) return false;
  ++index;
  return true;
}

}  // namespace

std::string LinesSha1Hex(const TXmlLines& lines) { return Sha1Hex(lines); }
// Lines read from a file mostly lie one after the other with CR LF between them: such runs are
// hashed in place.
std::string LinesSha1Hex(const TXmlLineViews& lines) {
  // Gives the same bytes as Sha1Hex, but views that sit back to back in one buffer with CR LF
  // between them are hashed as one span, that CR LF included.
  digest::Sha1 sha;
  static const uint8_t crlf[2] = {'\r', '\n'};
  const char* run = nullptr;
  const char* run_end = nullptr;
  auto flush = [&] {
    // Each run gets its trailing CR LF here, matching the CR LF that Sha1Hex adds after every
    // line.
    if (run) sha.Update(reinterpret_cast<const uint8_t*>(run), static_cast<size_t>(run_end - run));
    sha.Update(crlf, 2);
  };
  for (const std::string_view& line : lines) {
    // Two bytes between the run and this line: the line break of the text both lie in.
    if (run && reinterpret_cast<uintptr_t>(line.data()) - reinterpret_cast<uintptr_t>(run_end) == 2 &&
        run_end[0] == '\r' && run_end[1] == '\n') {
      // For the text "<a>\r\n<b>", the views "<a>" and "<b>" merge into one run of 8 bytes; flush
      // later adds the CR LF after it.
      run_end = line.data() + line.size();
      continue;
    }
    if (run) flush();
    run = line.data();
    run_end = run + line.size();
  }
  // When lines is empty, run stays null and nothing is hashed at all.
  if (run) flush();
  uint8_t out[digest::Sha1::kSize];
  sha.Final(out);
  return BytesToHexText(out, digest::Sha1::kSize);
}

void TDY_SigInfoList::WriteXml(TXmlLines& lines, int level) const {
  // Changing the text or indentation here changes SigInfoDigest for new signatures, since
  // CalcDigests and VerifyDigests (when it has no lines read back) digest these lines at level 2.
  lines.push_back(XmlTagOpenClose("Object Id=\"SignatureInfo\"", true, level));
  lines.push_back(XmlTagOpenClose("DossalySignatureData", true, level + 1));
  for (size_t i = 0; i < items_.size(); ++i) {
    const TDY_SigInfo& info = items_[i];
    // Entries are numbered Signature0, Signature1 and so on; only the last one carries the Target
    // attribute.
    std::string open = "DossalySignature ID=\"Signature" + std::to_string(i) + "\"";
    if (i + 1 == items_.size()) open += " Target=\"#DossalySignature\"";
    lines.push_back(XmlTagOpenClose(open, true, level + 2));
    lines.push_back(XmlTagLine("TimeStamp", DateTimeToXmlText(info.TimeStamp), level + 3));
    lines.push_back(XmlTagLine("Reason", info.Reason, level + 3));
    lines.push_back(XmlTagLine("UserID", info.UserID, level + 3));
    lines.push_back(XmlTagLine("UserName", info.UserName, level + 3));
    lines.push_back(XmlTagLine("Company", info.Company, level + 3));
    lines.push_back(XmlTagLine("Email", info.Email, level + 3));
    lines.push_back(XmlTagOpenClose("DossalySignature", false, level + 2));
  }
  lines.push_back(XmlTagOpenClose("DossalySignatureData", false, level + 1));
  lines.push_back(XmlTagOpenClose("Object", false, level));
}

bool TDY_SigInfoList::ReadXml(const TXmlLineViews& lines, int& index) {
  // Works on a copy of index, so a failed read leaves the caller's index where it was.
  int i = index;
  if (XmlLineAt(lines, i).find("<Object Id=\"SignatureInfo\"") == std::string_view::npos) return false;
  ++i;
  if (XmlLineAt(lines, i).find("<DossalySignatureData") == std::string_view::npos) return false;
  ++i;
  // Entries are gathered apart and appended only after the whole element has been read, so a
  // failure adds nothing.
  std::vector<TDY_SigInfo> read;
  try {
    // "<DossalySignature" also starts "<DossalySignatureData", whose closing line ends the loop.
    while (XmlLineAt(lines, i).find("<DossalySignature") != std::string_view::npos &&
           XmlLineAt(lines, i).find("<DossalySignatureData") == std::string_view::npos) {
      ++i;
      TDY_SigInfo info;
      // Each reader moves i past its lines; a date that does not convert raises EConvertError,
      // which the catch below turns into false.
      if (!XmlReadDateTime(XmlLineAt(lines, i), "TimeStamp", i, info.TimeStamp) ||
          !XmlReadMultiLineString(lines, "Reason", i, info.Reason) ||
          !XmlReadMultiLineString(lines, "UserID", i, info.UserID) ||
          !XmlReadMultiLineString(lines, "UserName", i, info.UserName) ||
          !XmlReadMultiLineString(lines, "Company", i, info.Company) ||
          !XmlReadMultiLineString(lines, "Email", i, info.Email))
        return false;
      if (!LineHas(XmlLineAt(lines, i), "DossalySignature", false)) return false;
      ++i;
      read.push_back(std::move(info));
    }
  } catch (const EConvertError&) {
    return false;
  }
  if (!LineHas(XmlLineAt(lines, i), "DossalySignatureData", false)) return false;
  ++i;
  if (!LineHas(XmlLineAt(lines, i), "Object", false)) return false;
  ++i;
  // This appends rather than replaces; TDY_Signature::ReadXml passes in a fresh list.
  items_.insert(items_.end(), read.begin(), read.end());
  index = i;
  return true;
}

TDY_Signature::TDY_Signature()
    : Status(LoadResString("DY_SignatureNotChecked")), rsa_(std::make_unique<TAS_RSACryptography>()) {
  RegisterCryptoAlgorithms();  // the RSA component finds its digest by OID
}

TDY_Signature::~TDY_Signature() = default;

void TDY_Signature::WriteXml(TXmlLines& lines, int level, bool signed_info_only) const {
  const int s = level;
  // Sign writes this block at level 1 and signs its text, while VerifySignedInfo checks the lines
  // read back from the file; the two agree only when the file's envelope puts SignedInfo at that
  // same indentation.
  if (!signed_info_only) lines.push_back(XmlTagOpenClose(SignatureOpen, true, s));
  lines.push_back(XmlTagOpenClose("SignedInfo", true, s + 1));
  lines.push_back(XmlTagOpenClose(C14NLine, true, s + 2));
  lines.push_back(XmlTagOpenClose(MethodLine, true, s + 2));
  lines.push_back(XmlTagOpenClose(ContentRef, true, s + 2));
  lines.push_back(XmlTagOpenClose(DigestMethodLine, true, s + 3));
  lines.push_back(XmlTagLine("DigestValue", Base64Of(ContentDigest), s + 3));
  lines.push_back(XmlTagOpenClose("Reference", false, s + 2));
  lines.push_back(XmlTagOpenClose(SigInfoRef, true, s + 2));
  lines.push_back(XmlTagOpenClose(DigestMethodLine, true, s + 3));
  lines.push_back(XmlTagLine("DigestValue", Base64Of(SigInfoDigest), s + 3));
  lines.push_back(XmlTagOpenClose("Reference", false, s + 2));
  lines.push_back(XmlTagOpenClose("SignedInfo", false, s + 1));
  if (signed_info_only) return;
  // An envelope with digests only carries no SignatureValue or KeyInfo; ReadXml recognises it by
  // the missing SignatureValue line.
  if (!Unsigned) {
    lines.push_back(XmlTagLine("SignatureValue", Base64Of(SignatureValue), s + 1));
    lines.push_back(XmlTagOpenClose("KeyInfo", true, s + 1));
    lines.push_back(XmlTagOpenClose("KeyValue", true, s + 2));
    lines.push_back(XmlTagOpenClose("RSAKeyValue", true, s + 3));
    lines.push_back(XmlTagLine("Modulus", Base64Of(Modulus), s + 4));
    lines.push_back(XmlTagLine("Exponent", Base64Of(Exponent), s + 4));
    lines.push_back(XmlTagOpenClose("RSAKeyValue", false, s + 3));
    lines.push_back(XmlTagOpenClose("KeyValue", false, s + 2));
    lines.push_back(XmlTagOpenClose("KeyInfo", false, s + 1));
  }
  SigInfos.WriteXml(lines, s + 1);
  lines.push_back(XmlTagOpenClose("Signature", false, s));
}

bool TDY_Signature::ReadXml(const TXmlLineViews& lines, int& index, bool& is_signed) {
  is_signed = false;
  int i = index;
  // No signature opening at index is not an error: the document simply has no envelope.
  if (XmlLineAt(lines, i).find("<" + SignatureOpen) == std::string_view::npos) return true;
  ++i;
  std::string content_digest, sig_info_digest, signature, modulus, exponent;
  TDY_SigInfoList infos;
  try {
    // signed_info_first and signed_info_end bracket the SignedInfo lines as they stand in the
    // file; VerifySignedInfo checks these lines, not a rewrite of them.
    const int signed_info_first = i;
    if (!LineHas(XmlLineAt(lines, i), "SignedInfo")) return false;
    ++i;
    if (!LineHas(XmlLineAt(lines, i), C14NLine)) return false;
    ++i;
    if (!LineHas(XmlLineAt(lines, i), MethodLine)) return false;
    ++i;
    if (!ReadReference(lines, i, ContentRef, content_digest)) return false;
    if (!ReadReference(lines, i, SigInfoRef, sig_info_digest)) return false;
    if (!LineHas(XmlLineAt(lines, i), "SignedInfo", false)) return false;
    ++i;
    const int signed_info_end = i;
    // A missing SignatureValue is allowed and skips KeyInfo; the envelope then counts as unsigned.
    if (ReadBase64Value(lines, i, "SignatureValue", signature)) {
      for (const char* tag : {"KeyInfo", "KeyValue", "RSAKeyValue"}) {
        if (!LineHas(XmlLineAt(lines, i), tag)) return false;
        ++i;
      }
      if (!ReadBase64Value(lines, i, "Modulus", modulus)) return false;
      if (!ReadBase64Value(lines, i, "Exponent", exponent)) return false;
      for (const char* tag : {"RSAKeyValue", "KeyValue", "KeyInfo"}) {
        if (!LineHas(XmlLineAt(lines, i), tag, false)) return false;
        ++i;
      }
    }
    // SigInfoLines keeps the Object element exactly as read, so VerifyDigests hashes the file's
    // own bytes.
    const int object_first = i;
    if (!infos.ReadXml(lines, i)) return false;
    const int object_end = i;
    if (!LineHas(XmlLineAt(lines, i), "Signature", false)) return false;
    ++i;
    // Only now, when the whole envelope was read, does it replace what was held.
    SignedInfoLines.assign(lines.begin() + signed_info_first, lines.begin() + signed_info_end);
    SigInfoLines.assign(lines.begin() + object_first, lines.begin() + object_end);
  } catch (const std::exception&) {
    return false;  // malformed Base64 or a value the kit refuses
  }
  ContentDigest = content_digest;
  SigInfoDigest = sig_info_digest;
  SignatureValue = signature;
  Modulus = modulus;
  Exponent = exponent;
  SigInfos = std::move(infos);
  // Unsigned depends only on the signature value; is_signed also needs a content digest, a modulus
  // and an exponent.
  Unsigned = signature.empty();
  index = i;
  is_signed = !ContentDigest.empty() && !SignatureValue.empty() && !Modulus.empty() && !Exponent.empty();
  return true;
}

void TDY_Signature::CalcDigests(const TXmlLines& content_lines) {
  // The content digest covers exactly content_lines, which VerifyDigests later compares with the
  // views of the file's content.
  ContentDigest = Sha1Hex(content_lines);
  // Always from the entries, so the lines digested are the lines written.
  SigInfoLines.clear();
  SigInfos.WriteXml(SigInfoLines, 2);
  SigInfoDigest = Sha1Hex(SigInfoLines);
  // Digests alone leave the envelope unsigned; only a successful Sign sets Unsigned to false.
  Unsigned = true;
}

bool TDY_Signature::Sign(const TXmlLines& content_lines, const TDY_SignerKeys& keys) {
  if (keys.PrivateKey.empty() || keys.PublicKey.empty()) {
    ArchiveErrorBox(LoadResString("DY_NoRSAKeys"));
    return false;
  }
  try {
    if (!keys.Certificate.empty()) {
      TAS_X509Certificate certificate;
      certificate.SetDERCodeDesignate(keys.Certificate);
    }
    // The digests come first because the SignedInfo written below contains both of them.
    CalcDigests(content_lines);
    rsa_->SetPrivateKeyBitValue(keys.PrivateKey);
    rsa_->SetPublicKeyBitValue(keys.PublicKey);
    std::string modulus, exponent;
    // Modulus and Exponent change only after signing returns; on a throw, the digests set by
    // CalcDigests above have already changed.
    rsa_->GetPublicKeyParts(modulus, exponent);
    TXmlLines signed_info;
    WriteXml(signed_info, 1, true);
    // The signature covers the SignedInfo text, which holds both digests, so it binds the content
    // and the entries through them.
    rsa_->SignString(LinesText(signed_info));
    Modulus = modulus;
    Exponent = exponent;
    SignedInfoLines = std::move(signed_info);
    SignatureValue = rsa_->GetSignatureHex();
  } catch (const std::exception& e) {
    ArchiveErrorBox(e.what());
    return false;
  }
  Status = LoadResString("DY_SignatureCreated");
  Unsigned = false;
  return true;
}

bool TDY_Signature::VerifyDigests(const TXmlLineViews& content_lines) {
  try {
    // The thrown Exception only leads to the shared status below; its text is never shown.
    if (LinesSha1Hex(content_lines) != ContentDigest) throw Exception("content");
    // A freshly built signature has no lines read back, so the entries are written at the same
    // level CalcDigests used.
    if (SigInfoLines.empty()) SigInfos.WriteXml(SigInfoLines, 2);
    if (Sha1Hex(SigInfoLines) != SigInfoDigest) throw Exception("entries");
  } catch (const std::exception&) {
    Status = LoadResString("DY_DigestMismatch");
    return false;
  }
  return true;
}

bool TDY_Signature::VerifySignature(const TXmlLineViews& content_lines) {
  return VerifyDigests(content_lines) && VerifySignedInfo();
}

bool TDY_Signature::VerifySignedInfo() {
  // Cleared first, so a failure below never leaves the result of an earlier check.
  SignerNotVerified = false;
  std::string signer;
  bool bound = false;
  try {
    // A signature with no entry names nobody who signed it.
    if (SigInfos.Count() == 0) throw Exception("The signature names no signer");
    // Only the last entry's signer is checked, the one whose key the envelope carries.
    signer = SigInfos.Get(SigInfos.Count() - 1).UserID;
    const std::string stored = SignerStoredPublicKey ? SignerStoredPublicKey(signer) : std::string();
    // Without a stored key the comparison is skipped and the check below still runs, but the
    // result stays unbound.
    if (!stored.empty()) {
      std::string n, e;
      rsa_->SetPublicKeyBitValue(stored);
      rsa_->GetPublicKeyParts(n, e);
      // The stored key is loaded only to split it into modulus and exponent for comparison with
      // the envelope's parts.
      if (n != Modulus || e != Exponent) throw Exception(SignerKeyMismatchMessage(signer));
      bound = true;
    }
    // Verification always uses the envelope's own key; the stored key only had to match it.
    rsa_->SetPublicKeyParts(Modulus, Exponent);
    rsa_->SetVerifySignatureHex(SignatureValue);
    rsa_->VerifyString(LinesText(SignedInfoLines));
  } catch (const std::exception& e) {
    Status = LoadResString("DY_SigInvalid") + " [" + e.what() + "]";
    ArchiveErrorBox(Status);
    return false;
  }
  if (!bound) {
    // Whoever holds the envelope's key made it; nothing here ties that key to the name it carries.
    SignerNotVerified = true;
    Status = LoadResString("DY_SigNotVerifiedHere") + " [" + signer + "]";
    // Returns false without an error box; callers tell this case apart from a broken signature by
    // SignerNotVerified.
    return false;
  }
  Status = LoadResString("DY_SigValid");
  return true;
}

bool RecordsMissingSignature(const TDY_DocContent& content, const TDY_Signature& signature, bool is_signed) {
  const TDY_DocInfo& info = content.DocInfo;
  // Each signing adds one entry and counts one version.
  if (info.Version > signature.SigInfos.Count()) return true;
  // A signed envelope with enough entries is taken as complete.
  if (is_signed) return false;
  // From here on the envelope is unsigned, so any entry, version or version date points to a
  // signing that left no signature.
  if (signature.SigInfos.Count() > 0 || info.Version != 0 || info.VersionDate != 0) return true;
  for (int i = 0; i < content.AuditLog.Count(); ++i) {
    const TDY_AuditEvent& event = content.AuditLog.Get(i);
    // Relies on the signing event kinds forming one consecutive range from DocumentSigned to
    // DocumentSignedAuthorship.
    const auto code = static_cast<int>(event.Kind);
    const bool signing = code >= static_cast<int>(TDY_AuditEventKind::DocumentSigned) &&
                         code <= static_cast<int>(TDY_AuditEventKind::DocumentSignedAuthorship);
    // An earlier document of the same name may have left its signings in the trail.
    if (signing && event.Subject == info.FileName && event.Time >= info.CreationDate) return true;
  }
  return false;
}

}  // namespace qv
