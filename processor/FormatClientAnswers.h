#pragma once

/** What our patched plug-in format clients ask the processor instead of assuming it, so that the
    clients' patches carry to a processor that answers for itself. A processor that does not
    derive from this gets the cautious answer to each: false. */
class FormatClientAnswers
{
public:
    virtual ~FormatClientAnswers() = default;

    /** prepareToPlay allocates and locks nothing, so the audio thread may call it. The LV2
        client then prepares afresh at the first block when the host has changed values after
        activating the instance, so that block runs them from its first sample instead of
        ramping to them. */
    virtual bool mayPrepareOnAudioThread() const = 0;

    /** A request for the program the processor already reports loads nothing. The LV2 client,
        reading a factory program's values for its preset's port values, then reaches that program
        from another one. */
    virtual bool choosingTheShownProgramLoadsNothing() const = 0;
};
