#pragma once
// The tree a TiffParser builds: files (TIFF structures), IFDs and tags.
//
// Every node owns its children (IFDs, files, tags) and deletes them; the parent
// pointer is non-owning and null for a tree root. Offsets stored in a node are
// relative to the TIFF header of the structure the node belongs to; see
// getBaseOffset for the absolute position. Nodes are built by TiffParser on one
// thread and only read afterwards.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace FileInf {

class TiffFile;
class TiffIFD;
class TiffTag;

using TiffNodeKind = uint32_t;
inline constexpr TiffNodeKind tnkFile = 0;
inline constexpr TiffNodeKind tnkIFD = 1;
inline constexpr TiffNodeKind tnkTag = 2;

// Which header a TIFF structure starts with.
using TiffHeaderKind = uint32_t;
inline constexpr TiffHeaderKind thkNoHeader = 1;  // Olympus maker note read without header
inline constexpr TiffHeaderKind thkII = 2;        // 49 49 2A 00
inline constexpr TiffHeaderKind thkMM = 3;        // 4D 4D 00 2A
inline constexpr TiffHeaderKind thkIIRO = 4;      // "IIRS", "IIRO"
inline constexpr TiffHeaderKind thkMMOR = 5;      // "MMOR"
inline constexpr TiffHeaderKind thkIIU = 6;       // 49 49 55 00

class TiffNode {
public:
    TiffNode(TiffNodeKind kind, uint32_t byteOrder, TiffNode* parent);
    TiffNode(const TiffNode&) = delete;
    TiffNode& operator=(const TiffNode&) = delete;
    virtual ~TiffNode();

    // A scan parses a TIFF structure at thousands of candidates, and each
    // parse makes and deletes a node per entry: nodes come from free lists
    // kept per thread instead of the general allocator.
    static void* operator new(std::size_t size);
    static void operator delete(void* node, std::size_t size) noexcept;

    TiffNodeKind getKind() const { return m_kind; }
    uint32_t getByteOrder() const { return m_byteOrder; }  // ByteOrder: 1 LSB, 2 MSB
    TiffNode* getParent() const { return m_parent; }

    // Position of this structure's header relative to the enclosing
    // structure's header; non-zero only at the root of a nested structure.
    uint32_t getOwnBaseOffset() const { return m_baseOffset; }
    void setOwnBaseOffset(uint32_t offset) { m_baseOffset = offset; }

    // Where offsets of this node count from, relative to the outermost
    // parser's header: the sum of the base offsets of this node, its ancestors
    // and the structures it is nested in. 64-bit, so nested positions never
    // wrap around.
    uint64_t getBaseOffset() const;

    const std::vector<std::unique_ptr<TiffIFD>>& getIFDs() const { return m_ifds; }
    const std::vector<std::unique_ptr<TiffFile>>& getFiles() const { return m_files; }
    const std::vector<std::unique_ptr<TiffTag>>& getTags() const { return m_tags; }

    TiffIFD* addIFD(std::unique_ptr<TiffIFD> ifd);
    // Attaches a nested structure (the root of another parser's tree). Its
    // parent pointer stays null; it remembers this node only for its base.
    TiffFile* addFile(std::unique_ptr<TiffFile> file);
    TiffTag* addTag(std::unique_ptr<TiffTag> tag);
    // Room for `count` more tags.
    void reserveTags(size_t count);

    // First tag with the id: own tags in order (with their subtrees when
    // recursive); an IFD searched non-recursively stops there; otherwise the
    // IFD children, then the file children, with the same flag.
    TiffTag* findTag(uint16_t id, bool recursive) const;

    // The IFDs below this node, breadth first, leaving out maker notes and
    // embedded JPEGs (tags with children are followed only for the standard
    // pointer tags 330, 34665, 34853, 40965 and tags of type IFD).
    void collectIFDs(std::vector<TiffIFD*>& list) const;

private:
    TiffNodeKind m_kind;
    uint32_t m_byteOrder;
    TiffNode* m_parent;
    const TiffNode* m_enclosing = nullptr;  // the tag a nested root hangs from
    uint32_t m_baseOffset = 0;
    std::vector<std::unique_ptr<TiffIFD>> m_ifds;
    std::vector<std::unique_ptr<TiffFile>> m_files;
    std::vector<std::unique_ptr<TiffTag>> m_tags;
};

// One TIFF structure; its IFDs are the chain in chain order, followed by IFDs
// the end probe found after the image data.
class TiffFile : public TiffNode {
public:
    TiffFile(uint32_t byteOrder, TiffHeaderKind headerKind)
        : TiffNode(tnkFile, byteOrder, nullptr), m_headerKind(headerKind) {}
    TiffHeaderKind getHeaderKind() const { return m_headerKind; }

private:
    TiffHeaderKind m_headerKind;
};

// One image file directory; its tags are its entries in file order.
class TiffIFD : public TiffNode {
public:
    TiffIFD(TiffNode* parent, uint32_t offset)
        : TiffNode(tnkIFD, parent->getByteOrder(), parent), m_offset(offset) {}
    uint32_t getOffset() const { return m_offset; }

private:
    uint32_t m_offset;
};

}  // namespace FileInf
