#pragma once
// An engine over a fake device manager, with a recording event handler and
// helpers to add a medium as an image source and to check that every accepted
// find came back exactly once.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "devices/BlockReader.h"
#include "engine/KestrixImpl.h"
#include "engine/Source.h"
#include "enginetesting/FakeDeviceManager.h"
#include "enginetesting/FaultInjectingBlockReader.h"
#include "enginetesting/MemoryBlockReader.h"
#include "enginetesting/RecordingEventHandler.h"
#include "enginetesting/RecordingFileWriter.h"

namespace RecoveryTest {

// A fault-injecting reader that owns the memory reader under it.
class FaultyMemoryReader : public EngineTesting::FaultInjectingBlockReader {
public:
    FaultyMemoryReader(std::shared_ptr<const std::vector<uint8_t>> bytes, uint32_t blockSize)
        : FaultyMemoryReader(std::make_unique<EngineTesting::MemoryBlockReader>(std::move(bytes), blockSize)) {}

private:
    explicit FaultyMemoryReader(std::unique_ptr<EngineTesting::MemoryBlockReader> inner)
        : FaultInjectingBlockReader(*inner), m_inner(std::move(inner)) {}
    std::unique_ptr<EngineTesting::MemoryBlockReader> m_inner;
};

class EngineTest : public ::testing::Test {
protected:
    using Configure = std::function<void(EngineTesting::FaultInjectingBlockReader&)>;

    EngineTest() : m_engine(std::make_unique<KX::KestrixImpl>(m_manager)) {
        m_engine->setEventHandler(&m_handler);
    }

    // The bytes as an image source; `configure` sets faults on each reader made.
    const KX::Source* addMedium(std::shared_ptr<const std::vector<uint8_t>> bytes, Configure configure = {},
                                const std::string& path = "/images/medium.img", uint32_t blockSize = 512) {
        EngineTesting::FakeDeviceSetup setup;
        setup.data = bytes;
        setup.blockSize = blockSize;
        setup.readerFactory = [bytes, blockSize, configure]() -> std::unique_ptr<Utils::BlockReader> {
            auto reader = std::make_unique<FaultyMemoryReader>(bytes, blockSize);
            if (configure) configure(*reader);
            return reader;
        };
        m_manager.setImageSetup(path, setup);
        EXPECT_EQ(m_engine->addImageFile(path, blockSize, 0, 0), resOK);
        EXPECT_EQ(m_engine->refreshSources(), resOK);
        const KX::Source* source = m_engine->findImage(path.c_str());
        EXPECT_NE(source, nullptr);
        return source;
    }

    // Every accepted find got exactly one finish, keepPartial or discard and one completion
    // call; no writer and no block reader is left over.
    void expectEverythingHandedBack() { expectEverythingHandedBack(m_handler); }
    void expectEverythingHandedBack(const EngineTesting::RecordingEventHandler& handler) {
        for (const auto& find : handler.getFinds()) {
            if (!find.accepted) continue;
            EXPECT_NE(find.outcome, 0) << "a find of " << find.size << " bytes never came back";
            if (!find.writer) continue;
            EXPECT_EQ(find.writer->getFinishCount() + find.writer->getDiscardCount() +
                          find.writer->getPartialCount(),
                      1u);
            EXPECT_EQ(find.writer->getFinishCount(), find.outcome == 1 ? 1u : 0u);
        }
        EXPECT_EQ(handler.getOutstandingWriterCount(), 0u);
        EXPECT_EQ(m_manager.getLiveReaderCount(), 0);
        EXPECT_FALSE(m_engine->isBusy());
    }

    EngineTesting::FakeDeviceManager m_manager;
    EngineTesting::RecordingEventHandler m_handler;
    std::unique_ptr<KX::KestrixImpl> m_engine;
};

}  // namespace RecoveryTest
