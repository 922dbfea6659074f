#include "engine/LaunchpadOut.h"

#include "state/Ids.h"
#include "state/SafeJson.h"
#include "ui/resources/GridColors.h"

#include <algorithm>

namespace
{

constexpr int noteOff = 0x80;
constexpr int noteOn = 0x90;

int sideNote (int button) noexcept { return 89 - 10 * button; }
int topNote (int button) noexcept { return 91 + button; }

juce::uint8 byte (int value) noexcept { return static_cast<juce::uint8> (value & 0xFF); }

} // namespace

const juce::uint8 LaunchpadOut::enterProgrammerMode[9] { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x0C, 0x0E, 0x01, 0xF7 };
const juce::uint8 LaunchpadOut::leaveProgrammerMode[9] { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x0C, 0x0E, 0x00, 0xF7 };

LaunchpadOut::LaunchpadOut (LaunchpadData& gridModel, ModalEvents& modalEvents, juce::ValueTree& settingsTree)
    : grid (gridModel),
      modal (modalEvents),
      settings (settingsTree),
      queue (std::make_unique<Slot[]> (queueSize)),
      batch (std::make_unique<Slot[]> (queueSize - 1))
{
    ledColors.fill (-1);
    topStates.fill (-1);
    sideStates.fill (-1);

    for (int i = 0; i < numPads; ++i)
        padNotes[static_cast<size_t> (i)] = LaunchpadData::padNote (i);

    clearLaunchpad();

    modalSubscription = modal.subscribe ([this] (ModalTypes type, juce::var)
    {
        if (type == ModalTypes::settingsApplied)
            reloadLaunchpadType();
    });
}

LaunchpadOut::~LaunchpadOut()
{
    modal.unsubscribe (modalSubscription);

    if (isSending())
        addMessageToQueue (juce::MidiMessage (leaveProgrammerMode, static_cast<int> (sizeof (leaveProgrammerMode))));
}

void LaunchpadOut::reloadLaunchpadType()
{
    launchpadType.store (SafeJson::toInt (settings.getProperty (id_launchpadType)));
}

void LaunchpadOut::resetLedStates()
{
    const juce::ScopedLock sl (fifoLock);
    flashing.fill (false);
    pulsing.fill (false);
    lit.fill (false);
    ledColors.fill (-1);
    topStates.fill (-1);
    sideStates.fill (-1);
}

int LaunchpadOut::rememberedColour (int pad) const noexcept
{
    // A pad never given a colour shows nothing rather than an arbitrary palette entry.
    const int colour = ledColors[static_cast<size_t> (pad)];
    return colour < 0 ? 0 : colour;
}

//==============================================================================
void LaunchpadOut::sendToDevice (int channel, int pad, int velocity)
{
    if (! isSending() || pad < 0 || pad >= numPads)
        return;

    const juce::ScopedLock sl (fifoLock);
    sendPad (channel, pad, velocity);
}

void LaunchpadOut::sendPad (int channel, int pad, int velocity)
{
    if (! isSending())
        return;

    const int channelBits = channel <= 0 ? 0 : std::min (channel, 16) - 1;
    queueNote (noteOn | channelBits, padNotes[static_cast<size_t> (pad)] & 0x7F, std::min (velocity & 0xFF, 127));
}

std::array<bool, LaunchpadOut::numPads>& LaunchpadOut::shownOn (int channel) noexcept
{
    return channel == flashChannel ? flashing : (channel == pulseChannel ? pulsing : lit);
}

void LaunchpadOut::darken (int pad, int channel)
{
    // Called with fifoLock held.
    auto& shown = shownOn (channel)[static_cast<size_t> (pad)];

    if (shown)
    {
        shown = false;
        sendPad (channel, pad, 0);
    }
}

void LaunchpadOut::showRemembered (int pad, int channel)
{
    if (pad < 0 || pad >= numPads)
        return;

    const juce::ScopedLock sl (fifoLock);

    for (int other = steadyChannel; other <= pulseChannel; ++other)
        if (other != channel)
            darken (pad, other);

    auto& shown = shownOn (channel)[static_cast<size_t> (pad)];

    if (shown)
        return;

    shown = true;
    sendPad (channel, pad, rememberedColour (pad));
}

void LaunchpadOut::boxOn (int pad, int colour)
{
    if (colour == -1)
    {
        showRemembered (pad, steadyChannel);
        return;
    }

    if (pad < 0 || pad >= numPads)
        return;

    const juce::ScopedLock sl (fifoLock);
    const auto p = static_cast<size_t> (pad);

    darken (pad, flashChannel);
    darken (pad, pulseChannel);

    if (lit[p] && ledColors[p] == colour)
        return;

    ledColors[p] = colour;
    lit[p] = true;
    sendPad (steadyChannel, pad, colour);
}

void LaunchpadOut::boxFlash (int pad)
{
    showRemembered (pad, flashChannel);
}

void LaunchpadOut::boxPulse (int pad)
{
    showRemembered (pad, pulseChannel);
}

void LaunchpadOut::clearLaunchpad()
{
    if (! isSending())
        return;

    const ScopedBatch scope (*this);

    for (int pad = 0; pad < numPads; ++pad)
        for (int channel = steadyChannel; channel <= pulseChannel; ++channel)
            sendPad (channel, pad, 0);

    // Every pad is dark now. Remembering that keeps the next boxOn in the same colour from
    // being taken for "no change"; the colours stay known for later flashes and pulses.
    lit.fill (false);
    flashing.fill (false);
    pulsing.fill (false);
}

void LaunchpadOut::updateGrid()
{
    if (! isSending())
        return;

    // What each pad should show, read under the grid model's lock: -1 dark, -2 left alone,
    // otherwise the controller palette index to light it with.
    constexpr int dark = -1, leftAlone = -2;
    using kv::GridColors::launchpadIndexOf;
    std::array<int, numPads> wanted;

    {
        const juce::ScopedLock gridLock (grid.getLock());

        for (size_t i = 0; i < wanted.size(); ++i)
        {
            const auto& box = grid.boxes[i];

            switch (box.type)
            {
                case 0:  wanted[i] = dark; break;
                case 1:  wanted[i] = launchpadIndexOf (box.noteColor); break;
                case 2:  wanted[i] = launchpadIndexOf (box.beatColor); break;
                case 3:  wanted[i] = box.stopActive ? kv::GridColors::red3.launchpadIndex
                                                    : kv::GridColors::red1.launchpadIndex; break;
                case 4:  wanted[i] = launchpadIndexOf (box.programColor); break;
                case 5:  wanted[i] = launchpadIndexOf (box.sampleColor); break;
                case 6:  wanted[i] = launchpadIndexOf (box.loopColor); break;
                case 7:  wanted[i] = 1; break;
                default: wanted[i] = leftAlone; break;
            }
        }
    }

    const ScopedBatch scope (*this);

    for (int pad = 0; pad < numPads; ++pad)
    {
        const int colour = wanted[static_cast<size_t> (pad)];

        if (colour == dark)
        {
            for (int channel = steadyChannel; channel <= pulseChannel; ++channel)
                darken (pad, channel);
        }
        else if (colour != leftAlone)
        {
            boxOn (pad, colour);
        }
    }
}

void LaunchpadOut::updateCtrl2()
{
    if (! isSending())
        return;

    // Side buttons go straight into the queue, not through a batch list; the lock makes the
    // eight of them enter together (behind whatever a batch of this thread already wrote).
    const juce::ScopedLock sl (fifoLock);

    for (int i = 0; i < 8; ++i)
    {
        const auto b = static_cast<size_t> (i);
        const int c = grid.sideColors[b];
        const int note = sideNote (i);

        if (c == 0 || ! kv::GridColors::isColourIndex (c))
        {
            if (sideStates[b] != 0)
            {
                sideStates[b] = 0;
                queueNote (noteOff, note, 0, Route::queue);
            }
            continue;
        }

        const int v = kv::GridColors::launchpadIndexOf (c);

        if (sideStates[b] != v)
        {
            sideStates[b] = v;
            queueNote (noteOn, note, std::min (v, 127), Route::queue);
        }
    }
}

//==============================================================================
void LaunchpadOut::startBatch()
{
    fifoLock.enter();

    if (batchDepth++ == 0)
    {
        batching = true;
        batchCount = 0;
    }
}

void LaunchpadOut::writeBatchToFifo()
{
    const juce::ScopedLock sl (fifoLock);
    pushToQueue (batch.get(), batchCount);
    batchCount = 0;
}

void LaunchpadOut::endBatch()
{
    jassert (batchDepth > 0);

    if (batchDepth <= 0)
        return;

    if (--batchDepth == 0)
    {
        if (batchCount > 0)
            writeBatchToFifo();

        batching = false;
    }

    fifoLock.exit();
}

void LaunchpadOut::addMessageToQueue (const juce::MidiMessage& message)
{
    // Straight into the queue, also while this thread has a batch open: it goes ahead of the batch.
    const juce::ScopedLock sl (fifoLock);
    queueBytes (message.getRawData(), message.getRawDataSize(), Route::queue);
}

void LaunchpadOut::queueNote (int status, int note, int velocity, Route route)
{
    const juce::uint8 data[3] { byte (status), byte (note), byte (velocity) };
    queueBytes (data, 3, route);
}

void LaunchpadOut::queueBytes (const juce::uint8* data, int size, Route route)
{
    // Called with fifoLock held. While this thread batches, pad messages keep their order in the batch.
    jassert (size > 0 && size <= maxMessageBytes);

    if (data == nullptr || size <= 0 || size > maxMessageBytes)
        return;

    Slot slot;
    std::copy (data, data + size, slot.bytes.begin());
    slot.size = size;

    if (batching && route == Route::batchWhenOpen)
    {
        if (batchCount < queueSize - 1)
            batch[static_cast<size_t> (batchCount++)] = slot;
        else
            markDropped (slot);

        return;
    }

    pushToQueue (&slot, 1);
}

void LaunchpadOut::pushToQueue (const Slot* slots, int count)
{
    const int accepted = std::min (count, fifo.getFreeSpace());
    int next = 0;

    fifo.write (accepted).forEach ([&] (int index) { queue[static_cast<size_t> (index)] = slots[next++]; });

    for (int i = accepted; i < count; ++i)
        markDropped (slots[i]);
}

void LaunchpadOut::markDropped (const Slot& slot)
{
    if (slot.size == static_cast<int> (sizeof (enterProgrammerMode))
        && std::equal (slot.bytes.begin(), slot.bytes.begin() + slot.size, enterProgrammerMode))
    {
        staleProgrammerMode = true;
        resendPending.store (true);
        return;
    }

    if (slot.size != 3 || slot.bytes[0] < 0x80 || slot.bytes[0] > 0x9F)
        return;

    const int channel = slot.bytes[0] & 0x0F;
    const int note = slot.bytes[1];
    const int row = note / 10;
    const int column = note % 10;

    if (channel <= 2 && row >= 1 && row <= 8 && column >= 1 && column <= 8)
        stalePads[static_cast<size_t> ((8 - row) * 8 + column - 1)] = true;
    else if (channel == 0 && row >= 1 && row <= 8 && column == 9)
        staleSide[static_cast<size_t> (8 - row)] = true;
    else if (channel <= 1 && note >= topNote (0) && note <= topNote (7))
        staleTop[static_cast<size_t> (note - topNote (0))] = true;
    else
        return;

    resendPending.store (true);
}

void LaunchpadOut::resendStaleLights()
{
    // Called with fifoLock held, outside any batch, right after a drain.
    resendPending.store (false);

    if (! isSending())
    {
        stalePads.fill (false);
        staleTop.fill (false);
        staleSide.fill (false);
        staleProgrammerMode = false;
        return;
    }

    int needed = staleProgrammerMode ? 3 : 0;
    needed += 3 * static_cast<int> (std::count (stalePads.begin(), stalePads.end(), true));
    needed += static_cast<int> (std::count (staleSide.begin(), staleSide.end(), true));
    needed += 2 * static_cast<int> (std::count (staleTop.begin(), staleTop.end(), true));

    if (needed > fifo.getFreeSpace())
    {
        resendPending.store (true);
        return;
    }

    const auto push = [this] (int status, int note, int velocity)
    {
        queueNote (status, note, std::clamp (velocity, 0, 127));
    };

    if (std::exchange (staleProgrammerMode, false))
        for (int i = 0; i < 3; ++i)
            queueBytes (enterProgrammerMode, static_cast<int> (sizeof (enterProgrammerMode)));

    for (int pad = 0; pad < numPads; ++pad)
    {
        const auto p = static_cast<size_t> (pad);

        if (! std::exchange (stalePads[p], false))
            continue;

        const bool on[3] { lit[p], flashing[p], pulsing[p] };
        const int note = padNotes[p] & 0x7F;

        // Channels that should be dark first, then the one that should show.
        for (int ch = 0; ch < 3; ++ch)
            if (! on[ch])
                push (noteOn | ch, note, 0);

        for (int ch = 0; ch < 3; ++ch)
            if (on[ch])
                push (noteOn | ch, note, rememberedColour (pad));
    }

    for (int i = 0; i < 8; ++i)
    {
        const auto b = static_cast<size_t> (i);

        if (! std::exchange (staleSide[b], false) || sideStates[b] < 0)
            continue;

        if (sideStates[b] == 0)
            push (noteOff, sideNote (i), 0);
        else
            push (noteOn, sideNote (i), sideStates[b]);
    }

    for (int g = 0; g < 8; ++g)
    {
        const auto b = static_cast<size_t> (g);

        if (! std::exchange (staleTop[b], false))
            continue;

        if (! topFlashing[b])
            push (noteOff | 1, topNote (g), 0);

        if (topStates[b] == 0)
            push (noteOff, topNote (g), 0);
        else if (topStates[b] > 0)
            push (noteOn, topNote (g), topStates[b]);

        if (topFlashing[b])
            push (noteOn | 1, topNote (g), 7);
    }
}

//==============================================================================
void LaunchpadOut::drainQueue (juce::MidiBuffer& midiOut)
{
    fifo.read (fifo.getNumReady()).forEach ([&] (int index)
    {
        const auto& slot = queue[static_cast<size_t> (index)];
        midiOut.addEvent (slot.bytes.data(), slot.size, 0);
    });

    if (resendPending.load())
    {
        const juce::ScopedTryLock tryLock (fifoLock);

        if (tryLock.isLocked() && batchDepth == 0)
            resendStaleLights();
    }
}

int LaunchpadOut::getNumQueued() const noexcept
{
    return fifo.getNumReady();
}
