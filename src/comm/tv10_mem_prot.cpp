/*
 * Runs the logger memory conversations as step tables. Each ProtProc hands the current Step to
 * RunConvStep, which calls a handler that sets the next Step and then sends a telegram, starts a
 * child protocol or arms a timer. TTv10ReadMemProt reads the configuration and passes Kennung,
 * DevKind and the block length to TTv10ReadOfflProt. For each channel, TTv10ReadOfflProt pauses,
 * wakes the logger and sends the prepare and date-time telegrams. It then takes BufLen-byte blocks
 * through packet_, checks each CRC and acknowledges or refuses the block. TTv10ClearMemProt reads
 * the configuration, waits one second, wakes the logger once and runs TTv10ClearChanProt from
 * channel 1 upward.
 */
#include "comm/tv10_mem_prot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "base/msg_handler.h"
#include "base/res_string.h"
#include "comm/crc8408.h"
#include "comm/qv_com_port.h"
#include "comm/tv10_prot_helpers.h"
#include "devices/tv10_sensor_info.h"
#include "platform/rtl/exception.h"
#include "serial/ser_base_component.h"

namespace qv {

using namespace tv10;

// Only kinds 5, 6 and 7 get a count from GetSubModSlotCount; any other kind gives 0, which makes
// TTv10ClearMemProt throw, makes ShowPercent divide by 1 and makes NextChannel finish after
// channel 1.
int32_t Tv10ChannelCount(uint8_t dev_kind) {
  if (dev_kind != 5 && dev_kind != 6 && dev_kind != 7) return 0;
  return GetSubModSlotCount(dev_kind);
}

// The result becomes ReadOffl->BufLen, the byte count of every block with its CRC; 0 makes
// TTv10ReadMemProt cancel with deh_DevNotCompat.
int32_t Tv10MemBlockLen(uint8_t dev_kind) {
  switch (dev_kind) {
    case 5:
    case 7: return 128;
    case 6: return 4000;
    default: return 0;
  }
}

// Both read classes fill all four start_ entries with this value, so a channel the owner never
// sets is read from this date on.
TDateTime Tv10MemReadEpoch() { return EncodeDate(2000, 1, 1); }

namespace {

// Writes the second text line of the process window and does nothing while no window is shown.
void ShowLine2(const std::string& text) {
  if (ProcessWindow) ProcessWindow->SetText2(text);
}

// Maps channel 1..4 to index 0..3, so channel 3 gives index 2; 0, 5 or any other value throws with
// the caller's message.
size_t ChannelIndex(int32_t channel, const char* error) {
  if (channel < 1 || channel > 4) throw Exception(error);
  return static_cast<size_t>(channel - 1);
}

}  // namespace

// ---- read the memory blocks ----

TTv10ReadOfflProt::TTv10ReadOfflProt() : WakeUp(std::make_unique<TTv10WakeUpProt>()) {
  BindChild(this, *WakeUp);
  Prep = AddOut(std::make_unique<TPrepReadOffl>());
  Prep->Trials = 5;
  DtRead = AddOut(std::make_unique<TDtReadOffl>());
  DtRead->Trials = 6;
  Ack = AddIn(std::make_unique<TAckInTelgr>());
  Nack = AddIn(std::make_unique<TNackInTelgr>());
  AckT = AddIn(std::make_unique<TAckReadOffl>());
  AckOut = AddOut(std::make_unique<TAckOutTelgr>());
  NackOut = AddOut(std::make_unique<TNackOutTelgr>());
  AckOut->SetCommand("?T");
  NackOut->SetCommand("?T");
  // Every block is acknowledged or refused by a send of its own: these never run out.
  AckOut->Trials = 2147483645;
  NackOut->Trials = 2147483645;
  // Every channel starts from the epoch until SetDateTime replaces it.
  start_.fill(Tv10MemReadEpoch());
  packet_ = MakeBlockPacket(this);
}

TTv10ReadOfflProt::~TTv10ReadOfflProt() {
  // The callbacks are cleared in the body because packet_ itself is destroyed only after the body
  // runs, so neither handler can fire during teardown.
  packet_->OnPacket = nullptr;
  packet_->OnTimeout = nullptr;
}

TDateTime TTv10ReadOfflProt::GetDateTime(int32_t channel) const {
  return start_[ChannelIndex(channel, "TTv10ReadOfflProt.GetDateTime: invalid channel")];
}

void TTv10ReadOfflProt::SetDateTime(int32_t channel, TDateTime dt) {
  start_[ChannelIndex(channel, "TTv10ReadOfflProt.SetDateTime: invalid channel")] = dt;
}

void TTv10ReadOfflProt::InitProtocol() {
  TTelgrProtocol::InitProtocol();
  Step = 0;
  DataOk = false;
  TryCount = 1;
  BlockCount = 0;
  BlockNo = 1;
  LastPercent = -1;
  // BufLen must lie within 3..32767; kind 6 gives 4000, which passes. buffer_ and the packet are
  // then sized to exactly BufLen bytes.
  if (BufLen < 3 || BufLen > 32767) throw Exception("TTv10ReadOfflProt.InitProtocol: invalid BufLen");
  buffer_.assign(static_cast<size_t>(BufLen), 0);
  ArmBlockPacket(*packet_, *this, BufLen);
  CopyLine(*this, *WakeUp);
  Prep->SetKennung(Kennung);
  // Channel() reads back from Prep, so Prep's channel is the one record of the current channel,
  // and every run starts at 1.
  Prep->SetChannel(1);
  Prep->ResetTrials();
  // All four outgoing telegrams use this protocol's SendTimeOut.
  for (TOutTelegram* t : {static_cast<TOutTelegram*>(Prep), static_cast<TOutTelegram*>(DtRead),
                          static_cast<TOutTelegram*>(AckOut), static_cast<TOutTelegram*>(NackOut)})
    t->SendTimeOut = SendTimeOut;
}

void TTv10ReadOfflProt::HookProcessWindow() {
  TTelgrProtocol::HookProcessWindow();
  // ShowPercent later overwrites this line with the name plus a percentage.
  ShowLine2(LoadResString(GetName()));
  if (ProcessWindow) ProcessWindow->SetCancelVisible(true);
}

void TTv10ReadOfflProt::DoneProtocol() {
  // The packet is switched off before the base teardown; DisablePacket only touches it while its
  // port exists and is open.
  DisablePacket();
  TTelgrProtocol::DoneProtocol();
  ShowLine2("");
}

void TTv10ReadOfflProt::DisablePacket() {
  if (packet_->ComPort() && packet_->ComPort()->Open()) packet_->SetEnabled(false);
}

// Stops the timer and all three listeners, so a late answer meant for one step cannot reach the
// next.
void TTv10ReadOfflProt::StopListening() {
  DisarmTimer();
  Ack->StopListen();
  Nack->StopListen();
  AckT->StopListen();
}

void TTv10ReadOfflProt::Retry(const std::string& key) {
  StopListening();
  // When AskRetry declines, nothing is sent here. Otherwise the prepare telegram goes again from
  // step 3, even when the date-time exchange was the one that failed.
  if (!AskRetry(LoadResString(key), Prep)) return;
  Step = 3;
  SendListening(Prep, {Ack, Nack});
}

// Step 7 waits for one block: the packet collects it, and the timer allows twice AnswerTimeOut, so
// 3 s becomes 6 s.
void TTv10ReadOfflProt::StartBlock() {
  Step = 7;
  packet_->SetEnabled(true);
  ArmTimer(2 * SecondsToTicks(AnswerTimeOut));
}

void TTv10ReadOfflProt::ShowPercent() {
  if (!ProcessWindow || BlockCount == 0) return;
  const int32_t channels = std::max(Tv10ChannelCount(DevKind), 1);
  // The percent is 100/channels × (BlockNo/BlockCount + Channel−1). For example, 4 channels,
  // channel 2 and block 5 of 10 give 25 × 1.5 = 37.5, which nearbyint rounds to 38.
  const double share = static_cast<double>(BlockNo) / BlockCount + (Channel() - 1);
  const auto percent = static_cast<int32_t>(std::nearbyint(100.0 / channels * share));
  // The window is rewritten only when the rounded percent changes.
  if (percent == LastPercent) return;
  LastPercent = percent;
  ShowLine2(LoadResString(GetName()) + ": " + std::to_string(percent) + "%");
}

void TTv10ReadOfflProt::NextChannel() {
  // While channels remain, the per-channel counters are reset and ProtProc is re-entered with
  // evStart at Step 0, so the next channel again gets the pause, the wake-up and the prepare
  // telegram.
  if (Channel() < Tv10ChannelCount(DevKind)) {
    Prep->SetChannel(Channel() + 1);
    Prep->ResetTrials();
    DataOk = false;
    TryCount = 1;
    BlockCount = 0;
    BlockNo = 1;
    Step = 0;
    Event = evStart;
    ProtProc(this);
    return;
  }
  // After the last channel, OnReadDone receives that channel's number before FinishOk.
  if (OnReadDone) OnReadDone(this, Channel());
  FinishOk();
}

void TTv10ReadOfflProt::ProtProc(void* sender) {
  using P = TTv10ReadOfflProt;
  // Rows follow Step from 0 to 9; only steps 8 and 9, which follow the block acknowledgement or
  // refusal, use TOnCancel::Ignore.
  static constexpr std::array<TConvStep<P>, 10> kSteps{{
      {TStepKind::Start, TOnCancel::Abort, &P::PauseFirst},
      {TStepKind::Timer, TOnCancel::Abort, &P::WakeLogger},
      {TStepKind::Child, TOnCancel::Abort, &P::SendPrepare},
      {TStepKind::Sent, TOnCancel::Abort, nullptr, &P::Retry},
      {TStepKind::Answer, TOnCancel::Abort, &P::Prepared, &P::Retry, &P::Nack},
      {TStepKind::Sent, TOnCancel::Abort},
      {TStepKind::Answer, TOnCancel::Abort, &P::BlocksAnnounced, &P::Retry, &P::Nack},
      {TStepKind::Body, TOnCancel::Abort, &P::BlockStep},
      {TStepKind::Sent, TOnCancel::Ignore, &P::BlockAcked},
      {TStepKind::Sent, TOnCancel::Ignore, &P::BlockRefused},
  }};
  RunConvStep(*this, kSteps, sender);
}

void TTv10ReadOfflProt::PauseFirst(void*) {
  // The logger needs a pause between the channels before it wakes again.
  Step = 1;
  // Step 1 waits ChannelPauseMs, 1000 ms by default, before the wake-up.
  ArmTimer(PauseTicks(ChannelPauseMs));
}

void TTv10ReadOfflProt::WakeLogger(void*) {
  DisarmTimer();
  Step = 2;
  // Step 2 resumes when the wake-up child ends.
  WakeUp->ExecuteChild();
}

void TTv10ReadOfflProt::SendPrepare(void*) {
  Step = 3;
  SendListening(Prep, {Ack, Nack});
}

void TTv10ReadOfflProt::Prepared(void*) {
  StopListening();
  Step = 5;
  // The date-time telegram carries the current channel's start_ entry, and AckT's answer then
  // announces how many blocks follow.
  DtRead->SetDateTime(GetDateTime(Channel()));
  DtRead->ResetTrials();
  SendListening(DtRead, {AckT, Nack});
}

void TTv10ReadOfflProt::BlocksAnnounced(void*) {
  StopListening();
  BlockCount = AckT->BlockCount();
  BlockNo = 1;
  TryCount = 1;
  // A channel with no blocks goes straight to NextChannel, which either starts the next channel or
  // finishes.
  if (BlockCount == 0) return NextChannel();
  // The first block follows the answer at once; the packet layer hands the answer over before
  // it looks at the next byte.
  StartBlock();
}

void TTv10ReadOfflProt::BlockStep(void*) {
  if (Event == evPacket) {
    DisarmTimer();
    std::fill(buffer_.begin(), buffer_.end(), 0);
    // The buffer is zeroed and then filled with at most BufLen packet bytes; a negative size
    // copies nothing, and a short packet leaves zeros that the CRC over all BufLen bytes then
    // judges. With BufLen 128 and 200 bytes received, only 128 are copied.
    std::memcpy(buffer_.data(), PacketData, static_cast<size_t>(std::clamp<int32_t>(PacketSize, 0, BufLen)));
    if (CheckCrc8408(buffer_.data(), BufLen)) {
      Step = 8;
      DataOk = true;
      // OnBlockRead can fetch the block through GetBlockData, because DataOk is already true and
      // the acknowledgement has not been sent yet.
      if (OnBlockRead) OnBlockRead(this);
      SendTelegram(AckOut);
      return;
    }
    // A failed block is wiped and DataOk cleared, so GetBlockData returns null.
    std::fill(buffer_.begin(), buffer_.end(), 0);
    DataOk = false;
    if (MsgHandler)
      MsgHandler->HandleMessage("bad CRC", "TTv10ReadOfflProt.ProtProc", TMsgDlgType::mtInformation, mbOK, 0, 0, true,
                                mkDiagnoseOnly);
    // TryCount starts at 1 and BlockRefused raises it, so bad CRCs at counts 1 to 5 are refused
    // and the sixth consecutive bad copy of a block cancels.
    if (TryCount >= 6) return CancelWith(*this, "deh_ChecksumErr");
    Step = 9;
    SendTelegram(NackOut);
    return;
  }
  if (Event == evTimer) {
    // If the timer runs out while the packet is still enabled and bytes wait at the port, this
    // throws instead of reporting that the logger did not respond.
    if (packet_->Enabled() && Port->CharReady()) throw Exception("TTv10ReadOfflProt.ProtProc: Datapacket corrupt");
    DisablePacket();
    return CancelWith(*this, "deh_TONoResponse");
  }
  if (Event == evPacketTimeout) {
    DisarmTimer();
    return CancelWith(*this, "deh_TONoResponse");
  }
  InvalidEvent(*this);
}

void TTv10ReadOfflProt::BlockAcked(void*) {
  // Each block gets a fresh retry count.
  TryCount = 1;
  ShowPercent();
  // With BlockCount 3, blocks 1, 2 and 3 are taken in turn, and the acknowledgement of block 3
  // moves on to the next channel.
  if (BlockNo < BlockCount) {
    ++BlockNo;
    return StartBlock();
  }
  NextChannel();
}

void TTv10ReadOfflProt::BlockRefused(void*) {
  ++TryCount;
  StartBlock();  // the logger sends the block again
}

// ---- read the memory ----

TTv10ReadMemProt::TTv10ReadMemProt()
    : ReadCfg(std::make_unique<TTv10RdCfgProt>()), ReadOffl(std::make_unique<TTv10ReadOfflProt>()) {
  BindChild(this, *ReadCfg);
  BindChild(this, *ReadOffl);
  start_.fill(Tv10MemReadEpoch());
}

TDateTime TTv10ReadMemProt::GetDateTime(int32_t channel) const {
  return start_[ChannelIndex(channel, "TTv10ReadMemProt.GetDateTime: invalid channel")];
}

void TTv10ReadMemProt::SetDateTime(int32_t channel, TDateTime dt) {
  start_[ChannelIndex(channel, "TTv10ReadMemProt.SetDateTime: invalid channel")] = dt;
  // The value goes to the block reader at once as well as into this object's copy.
  ReadOffl->SetDateTime(channel, dt);
}

void TTv10ReadMemProt::InitProtocol() {
  TComProtocol::InitProtocol();
  Step = 0;
  Kennung = 0;
  DevKind = 0;
  EEVersion = 0;
  CopyLine(*this, *ReadCfg);
  CopyLine(*this, *ReadOffl);
  ReadCfg->MaxEEVersion = MaxEEVersion;
  ReadCfg->OnConfigRead = OnConfigRead;
  // Every run pushes all four stored date-times down, so the block reader starts from this
  // object's values.
  for (int32_t ch = 1; ch <= 4; ++ch) ReadOffl->SetDateTime(ch, start_[static_cast<size_t>(ch - 1)]);
  ReadOffl->OnBlockRead = OnBlockRead;
  ReadOffl->OnReadDone = OnReadDone;
}

void TTv10ReadMemProt::HookProcessWindow() {
  TComProtocol::HookProcessWindow();
  if (!ProcessWindow) return;
  ProcessWindow->SetText1(LoadResString(GetName()));
  ProcessWindow->SetCancelVisible(true);
}

void TTv10ReadMemProt::ProtProc(void* sender) {
  static constexpr std::array<TConvStep<TTv10ReadMemProt>, 3> kSteps{{
      {TStepKind::Start, TOnCancel::Abort, &TTv10ReadMemProt::ReadConfig},
      {TStepKind::Child, TOnCancel::Abort, &TTv10ReadMemProt::ConfigRead},
      {TStepKind::Child, TOnCancel::Abort, &TTv10ReadMemProt::MemoryRead},
  }};
  RunConvStep(*this, kSteps, sender);
}

void TTv10ReadMemProt::ReadConfig(void*) {
  Step = 1;
  ReadCfg->ExecuteChild();
}

void TTv10ReadMemProt::ConfigRead(void*) {
  Kennung = ReadCfg->Kennung;
  DevKind = ReadCfg->DevKind;
  EEVersion = ReadCfg->EEVersion;
  // A kind-7 logger finishes right after its configuration is read, with no memory read.
  if (DevKind == 7) return FinishOk();
  const int32_t block_len = Tv10MemBlockLen(DevKind);
  if (block_len == 0) return CancelWith(*this, "deh_DevNotCompat");
  // OnMemStart may call SetDateTime; because SetDateTime forwards at once, those values reach
  // ReadOffl before it runs.
  if (OnMemStart) OnMemStart(this);
  // The start may have ended the run (the user went back from it).
  if (!Running()) return;
  Step = 2;
  ReadOffl->Kennung = Kennung;
  ReadOffl->DevKind = DevKind;
  // The block length becomes the BufLen that TTv10ReadOfflProt::InitProtocol checks.
  ReadOffl->BufLen = block_len;
  ReadOffl->ExecuteChild();
}

// The block reader's completion ends this protocol.
void TTv10ReadMemProt::MemoryRead(void*) { FinishOk(); }

// ---- clear one channel ----

TTv10ClearChanProt::TTv10ClearChanProt() {
  Clear = AddOut(std::make_unique<TClearMemTelgr>());
  Clear->Trials = 5;
  Ack = AddIn(std::make_unique<TAckInTelgr>());
  Nack = AddIn(std::make_unique<TNackInTelgr>());
}

void TTv10ClearChanProt::InitProtocol() {
  TTelgrProtocol::InitProtocol();
  Step = 0;
  // The telegram takes Kennung and Channel as they stand when this runs.
  Clear->SetKennung(Kennung);
  Clear->SetChannel(Channel);
  Clear->ResetTrials();
  Clear->SendTimeOut = SendTimeOut;
}

void TTv10ClearChanProt::HookProcessWindow() {
  TTelgrProtocol::HookProcessWindow();
  if (!ProcessWindow) return;
  ProcessWindow->SetText2(LoadResString(GetName()) + " " + std::to_string(Channel));
  ProcessWindow->SetCancelVisible(true);
}

void TTv10ClearChanProt::Retry(const std::string& key) {
  DisarmTimer();
  Ack->StopListen();
  Nack->StopListen();
  // If AskRetry agrees, the clear telegram is sent again from step 1.
  if (!AskRetry(LoadResString(key), Clear)) return;
  Step = 1;
  SendListening(Clear, {Ack, Nack});
}

void TTv10ClearChanProt::ProtProc(void* sender) {
  static constexpr std::array<TConvStep<TTv10ClearChanProt>, 3> kSteps{{
      {TStepKind::Start, TOnCancel::Abort, &TTv10ClearChanProt::SendClear},
      {TStepKind::Sent, TOnCancel::Ignore, nullptr, &TTv10ClearChanProt::Retry},
      {TStepKind::Answer, TOnCancel::Ignore, &TTv10ClearChanProt::Cleared, &TTv10ClearChanProt::Retry,
       &TTv10ClearChanProt::Nack},
  }};
  RunConvStep(*this, kSteps, sender);
}

void TTv10ClearChanProt::SendClear(void*) {
  Step = 1;
  SendListening(Clear, {Ack, Nack});
}

void TTv10ClearChanProt::Cleared(void*) {
  // The acknowledgement must read "%" and the channel, for example "%2" for channel 2; any other
  // command cancels with sco_UndocErr.
  if (Ack->GetCommand() != "%" + std::to_string(Channel)) return CancelWith(*this, "sco_UndocErr");
  DisarmTimer();
  Nack->StopListen();
  FinishOk();
}

// ---- clear the memory ----

TTv10ClearMemProt::TTv10ClearMemProt()
    : ReadCfg(std::make_unique<TTv10RdCfgProt>()),
      WakeUp(std::make_unique<TTv10WakeUpProt>()),
      ClearChan(std::make_unique<TTv10ClearChanProt>()) {
  BindChild(this, *ReadCfg);
  BindChild(this, *WakeUp);
  BindChild(this, *ClearChan);
}

void TTv10ClearMemProt::InitProtocol() {
  TComProtocol::InitProtocol();
  Step = 0;
  Kennung = 0;
  DevKind = 0;
  EEVersion = 0;
  for (TComProtocol* child : {static_cast<TComProtocol*>(ReadCfg.get()), static_cast<TComProtocol*>(WakeUp.get()),
                              static_cast<TComProtocol*>(ClearChan.get())})
    CopyLine(*this, *child);
  ReadCfg->MaxEEVersion = MaxEEVersion;
  ReadCfg->OnConfigRead = OnConfigRead;
  // Clearing always begins with channel 1.
  ClearChan->Channel = 1;
}

void TTv10ClearMemProt::HookProcessWindow() {
  TComProtocol::HookProcessWindow();
  if (!ProcessWindow) return;
  ProcessWindow->SetText1(LoadResString(GetName()));
  ProcessWindow->SetCancelVisible(true);
}

void TTv10ClearMemProt::ProtProc(void* sender) {
  static constexpr std::array<TConvStep<TTv10ClearMemProt>, 5> kSteps{{
      {TStepKind::Start, TOnCancel::Abort, &TTv10ClearMemProt::ReadConfig},
      {TStepKind::Child, TOnCancel::Abort, &TTv10ClearMemProt::ConfigRead},
      {TStepKind::Timer, TOnCancel::Abort, &TTv10ClearMemProt::WakeLogger},
      {TStepKind::Child, TOnCancel::Abort, &TTv10ClearMemProt::ClearFirst},
      {TStepKind::Child, TOnCancel::Abort, &TTv10ClearMemProt::ChannelCleared},
  }};
  RunConvStep(*this, kSteps, sender);
}

void TTv10ClearMemProt::ReadConfig(void*) {
  Step = 1;
  ReadCfg->ExecuteChild();
}

void TTv10ClearMemProt::ConfigRead(void*) {
  Kennung = ReadCfg->Kennung;
  DevKind = ReadCfg->DevKind;
  EEVersion = ReadCfg->EEVersion;
  BufLen = ReadCfg->BufLen;
  if (DevKind == 7) return FinishOk();
  // An unknown kind throws here instead of cancelling, because no channel count is available.
  if (Tv10ChannelCount(DevKind) == 0) throw Exception("TTv10ClearMemProt.ProtProc: unknown number of channels !");
  if (OnClearStart) {
    try {
      OnClearStart(this);
    } catch (const EAbort&) {
      return CancelWith(*this, "deh_UserAbort");
    }
  }
  ClearChan->Kennung = Kennung;
  Step = 2;
  // Step 2 waits one second before the wake-up.
  ArmTimer(SecondsToTicks(1));
}

void TTv10ClearMemProt::WakeLogger(void*) {
  Step = 3;
  WakeUp->ExecuteChild();
}

void TTv10ClearMemProt::ClearFirst(void*) {
  Step = 4;
  // The logger is woken only once; every later channel is cleared without another wake-up.
  ClearChan->ExecuteChild();
}

void TTv10ClearMemProt::ChannelCleared(void*) {
  // The callback gets the channel just cleared, so a 4-channel logger reports 1, 2, 3 and 4 and
  // then finishes.
  if (OnChannelCleared) OnChannelCleared(ClearChan->Channel);
  if (ClearChan->Channel < Tv10ChannelCount(DevKind)) {
    ++ClearChan->Channel;
    // Step stays 4, so each later clear completes back here with the raised channel.
    ClearChan->ExecuteChild();
    return;
  }
  FinishOk();
}

}  // namespace qv
