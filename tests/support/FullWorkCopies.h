#pragma once
// A full disk for the work copies of archive edits: while it lives, each edit that reaches
// its work copies finds no room for them, until the next edit begins (whose own archive is
// written as usual). Tests of commands that run many edits use it to make every edit warn.
#include "FileSizeLimit.h"
#include "archive/ArchiveEdit.h"

#include <memory>

namespace chain_tests {

class FullWorkCopies {
public:
    FullWorkCopies()
    {
        archive::setEditStepProbe([this](archive::EditStep step, const QString&) {
            if (step == archive::EditStep::WorkCopies)
                m_full = std::make_unique<fixtures::FileSizeLimit>(16);
            else if (step == archive::EditStep::Extract)
                m_full.reset();
        });
    }
    ~FullWorkCopies()
    {
        archive::setEditStepProbe({});
        m_full.reset();
    }
    FullWorkCopies(const FullWorkCopies&) = delete;
    FullWorkCopies& operator=(const FullWorkCopies&) = delete;

private:
    std::unique_ptr<fixtures::FileSizeLimit> m_full;
};

} // namespace chain_tests
