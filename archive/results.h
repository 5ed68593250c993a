// The result that every function of archive/ that allocates gives when
// memory cannot be had, one code whichever it is: the front end knows what
// it asked for and says so in its own words.
#ifndef ZORARC_ARCHIVE_RESULTS_H_
#define ZORARC_ARCHIVE_RESULTS_H_

// Below 0 and below every other failure code of archive/, none of which
// may take this value.
constexpr int kArchiveNoMemory = -3;

#endif  // ZORARC_ARCHIVE_RESULTS_H_
