// zx81save's files in the page, in place of emscripten's file system, which
// would make its module's script three times as long. The program opens
// its input and its output by name, reads and writes them, and writes its
// messages to standard output and error; each of these goes to a function
// of the module's settings:
//   open_file(name, writing): the file of that name, an object with
//     read(bytes) (fills the Uint8Array from the start, returns the count,
//     0 at the end) or write(bytes) (bytes that stay valid only during the
//     call); null when there is none (the program says it cannot open it).
//   standard(descriptor, bytes): what the program writes to standard output
//     (1) or error (2), the bytes valid only during the call.
// Numbers of errors are those of the module's C library (WASI's).
mergeInto(LibraryManager.library, {
  // The open files, by descriptor less 3 (0, 1 and 2 are the standard ones).
  $zx81save_open_files: [],

  __syscall_open__deps: ['$zx81save_open_files'],
  __syscall_open: function (path, flags, varargs) {
    var file = Module['open_file'](UTF8ToString(path), (flags & 3) !== 0);
    if (!file)
      return -44; // ENOENT
    zx81save_open_files.push(file);
    return zx81save_open_files.length + 2;
  },

  // What the program asks of a file is whether the output is the input,
  // under another name: the page never names them alike, so the status
  // is left as the program set it (all zero: no regular file), and a name
  // has none.
  __syscall_fstat64: function (fd, buf) {
    return 0;
  },
  __syscall_stat64: function (path, buf) {
    return -44; // ENOENT
  },
  __syscall_lstat64: function (path, buf) {
    return -44;
  },
  __syscall_fstatat64: function (dirfd, path, buf, flags) {
    return -44;
  },

  fd_read__deps: ['$zx81save_open_files'],
  fd_read: function (fd, iov, iovcnt, pnum) {
    var file = zx81save_open_files[fd - 3];
    if (!file || !file.read)
      return 8; // EBADF
    var total = 0;
    for (var i = 0; i < iovcnt; ++i) {
      var start = HEAPU32[(iov + i * 8) >> 2];
      var length = HEAPU32[(iov + i * 8 + 4) >> 2];
      var count = file.read(HEAPU8.subarray(start, start + length));
      total += count;
      if (count < length)
        break;
    }
    HEAPU32[pnum >> 2] = total;
    return 0;
  },

  // What is left in the C library's buffers is written when the program
  // ends (flush_NO_FILESYSTEM, emscripten's own).
  fd_write__deps: ['$zx81save_open_files', '$flush_NO_FILESYSTEM'],
  fd_write: function (fd, iov, iovcnt, pnum) {
    var file = zx81save_open_files[fd - 3];
    if ((fd !== 1 && fd !== 2) && (!file || !file.write))
      return 8; // EBADF
    var total = 0;
    for (var i = 0; i < iovcnt; ++i) {
      var start = HEAPU32[(iov + i * 8) >> 2];
      var length = HEAPU32[(iov + i * 8 + 4) >> 2];
      var bytes = HEAPU8.subarray(start, start + length);
      if (fd === 1 || fd === 2)
        Module['standard'](fd, bytes);
      else
        file.write(bytes);
      total += length;
    }
    HEAPU32[pnum >> 2] = total;
    return 0;
  },

  fd_seek: function (fd, offset_low, offset_high, whence, new_offset) {
    return 70; // ESPIPE: the files are streams
  },

  fd_close__deps: ['$zx81save_open_files'],
  fd_close: function (fd) {
    if (fd >= 3)
      zx81save_open_files[fd - 3] = null;
    return 0;
  },
});
