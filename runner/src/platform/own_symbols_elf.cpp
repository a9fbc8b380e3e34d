#include "platform/own_symbols.hpp"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace runner {
namespace {

// The structures of this machine's own class of file.
using Header = ElfW(Ehdr);
using Section = ElfW(Shdr);
using Symbol = ElfW(Sym);
using Address = ElfW(Addr);

constexpr unsigned char native_class = __ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32;

// The program's file, mapped for reading while its symbols are looked through.
class MappedFile {
  public:
    explicit MappedFile(const char* path) {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_size > 0) {
            void* data = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ,
                                MAP_PRIVATE, fd, 0);
            if (data != MAP_FAILED) {
                data_ = static_cast<const unsigned char*>(data);
                size_ = static_cast<std::size_t>(info.st_size);
            }
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (data_ != nullptr) ::munmap(const_cast<unsigned char*>(data_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // A whole object of type T at `offset`, or null when the file is too short for it.
    template <typename T>
    const T* at(std::uint64_t offset, std::uint64_t count = 1) const {
        if (data_ == nullptr || offset > size_ || count > (size_ - offset) / sizeof(T)) {
            return nullptr;
        }
        return reinterpret_cast<const T*>(data_ + offset);
    }

    // The NUL-terminated text at `offset` within [begin, begin + length); empty when it runs past.
    std::string_view text(std::uint64_t begin, std::uint64_t length, std::uint64_t offset) const {
        const char* table = at<char>(begin, length);
        if (table == nullptr || offset >= length) return {};
        const void* end = std::memchr(table + offset, '\0', length - offset);
        if (end == nullptr) return {};
        return std::string_view(table + offset, static_cast<const char*>(end) - (table + offset));
    }

  private:
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

// Where the program itself was loaded: the values of its symbols are relative to this when it is
// position-independent, and it is 0 when it is not. The program is the first object listed.
Address program_load_address() {
    Address address = 0;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            *static_cast<Address*>(out) = info->dlpi_addr;
            return 1;
        },
        &address);
    return address;
}

const Section* symbol_table(const MappedFile& file, const Header& header, unsigned type) {
    const auto* sections = file.at<Section>(header.e_shoff, header.e_shnum);
    if (sections == nullptr || header.e_shentsize != sizeof(Section)) return nullptr;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        const Section& section = sections[i];
        if (section.sh_type == type && section.sh_link < header.e_shnum &&
            section.sh_entsize == sizeof(Symbol)) {
            return &section;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<std::string> own_function_at(const void* address) {
    const MappedFile file("/proc/self/exe");
    const auto* header = file.at<Header>(0);
    if (header == nullptr || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != native_class) {
        return std::nullopt;
    }
    const Address wanted = reinterpret_cast<Address>(address) - program_load_address();
    const auto* sections = file.at<Section>(header->e_shoff, header->e_shnum);
    for (const unsigned type : {SHT_SYMTAB, SHT_DYNSYM}) {
        const Section* table = symbol_table(file, *header, type);
        if (table == nullptr) continue;
        const Section& names = sections[table->sh_link];
        const std::uint64_t count = table->sh_size / sizeof(Symbol);
        const auto* symbols = file.at<Symbol>(table->sh_offset, count);
        if (symbols == nullptr) continue;
        for (std::uint64_t i = 0; i < count; ++i) {
            const Symbol& symbol = symbols[i];
            // The type is the same four bits in both classes.
            const unsigned kind = ELF64_ST_TYPE(symbol.st_info);
            if ((kind != STT_FUNC && kind != STT_GNU_IFUNC) || symbol.st_shndx == SHN_UNDEF ||
                wanted < symbol.st_value || wanted - symbol.st_value >= symbol.st_size) {
                continue;
            }
            const std::string_view name = file.text(names.sh_offset, names.sh_size, symbol.st_name);
            if (!name.empty()) return std::string(name);
        }
    }
    return std::nullopt;
}

}  // namespace runner
