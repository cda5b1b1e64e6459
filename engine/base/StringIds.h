// Names of the built-in string ids whose numbers this program chose itself (also read by Strings.rc).
#ifndef VANTRELL_STRING_IDS_H
#define VANTRELL_STRING_IDS_H

// Plain #defines only: Strings.rc includes this file.
// Every other string id is a fixed number that callers write as it stands (GetLangString(158)).
// The numbers here lie in 400..499 because no control of a registered dialog uses them: a
// dialog control whose id numbers a built-in string would receive that string as its text.

// Four-step wizard page titles.
#define IDS_WIZARD4_STEP1 400   /* "Step 1 of 4: Select drive" */
#define IDS_WIZARD4_STEP2 401   /* "Step 2 of 4: Select path to recovery and Search file types" */
#define IDS_WIZARD4_STEP3 402   /* "Step 3 of 4: Analysing drive" */
#define IDS_WIZARD4_STEP4 403   /* "Step 4 of 4: View and recover" */
#define IDS_WIZARD4_FINISH 404  /* "Finish: Recovery completed" */

// Settings sheet tab titles, spelled as the program has always spelled them.
#define IDS_SETTINGS_TAB_COMMON 410
#define IDS_SETTINGS_TAB_CONFIRMS 411
#define IDS_SETTINGS_TAB_FILE_TYPES 412
#define IDS_SETTINGS_TAB_TEMPORARY 413
#define IDS_SETTINGS_TAB_DRIVE_ACCESS 414
#define IDS_SETTINGS_TAB_LOGGING 415
#define IDS_SETTINGS_TAB_LANGUAGES 416

// Lists and dialogs.
#define IDS_UNKNOWN 420               /* "unknown": taken from the built-in table, never translated */
#define IDS_COLUMN_VALUE 421          /* second column of the volume information list */
#define IDS_COLUMN_BEGIN 422          /* fragments list */
#define IDS_COLUMN_END 423
#define IDS_COLUMN_COUNT 424
#define IDS_LARGE_COPY_QUESTION 425   /* hex editor; built-in table only */
#define IDS_LOG_CREATING_RECOVERY_LIST 426
#define IDS_LOG_RECOVERY_STARTED 427
#define IDS_LOG_RECOVERY_LIST_EMPTY 428
#define IDS_FILES_OF_TOTAL 429        /* "%d of %d" in the recovery progress dialog */

// Volume information list rows and values.
#define IDS_VOLINFO_REMOVABLE 430
#define IDS_VOLINFO_FIXED 431
#define IDS_VOLINFO_CDDVD 432
#define IDS_VOLINFO_OS_FILE 433
#define IDS_VOLINFO_VOLUME_IMAGE 434
#define IDS_VOLINFO_FOUND 435
#define IDS_VOLINFO_CATEGORY 436
#define IDS_VOLINFO_PHYSICAL 437
#define IDS_VOLINFO_LOGICAL 438
#define IDS_VOLINFO_VIRTUAL 439
#define IDS_VOLINFO_SYSTEM_PATH 440
#define IDS_VOLINFO_TOTAL_SPACE 441
#define IDS_VOLINFO_SERIAL_NUMBER 442
#define IDS_VOLINFO_STATE 443
#define IDS_VOLINFO_DEVICE_NUMBER 444
#define IDS_VOLINFO_MEDIA_TYPE 445
#define IDS_VOLINFO_MEDIA_REMOVABLE 446
#define IDS_VOLINFO_MEDIA_FIXED 447
#define IDS_VOLINFO_GEOMETRY 448
#define IDS_VOLINFO_CYLINDERS 449
#define IDS_VOLINFO_TRACKS_PER_CYLINDER 450
#define IDS_VOLINFO_SECTORS_PER_TRACK 451
#define IDS_VOLINFO_BYTES_PER_SECTOR 452
#define IDS_VOLINFO_DRIVE_LETTER 453
#define IDS_VOLINFO_LABEL 454
#define IDS_VOLINFO_FILE_SYSTEM 455
#define IDS_VOLINFO_CLUSTER_SIZE 456
#define IDS_VOLINFO_TOTAL_CLUSTERS 457
#define IDS_VOLINFO_TOTAL_SECTORS 458

// Drive-image and folder dialogs.
#define IDS_IMAGE_NAME 460             /* "Image from drive %C" */
#define IDS_IMAGE_NAME_LABEL 461       /* "Image from drive %C (%s)" */
#define IDS_IMAGE_FILTER 462           /* "Drive Image Files ( *.dsk ) " */
#define IDS_ALL_FILES_FILTER 463       /* "All Files ( *.* ) " */
#define IDS_OK 464
#define IDS_SELECT_TEMP_FOLDER 465     /* "Select New Temporary Folder" */
#define IDS_LOG_FILE_INCOMPLETE 466    /* a recovered file cut short: name, bytes saved, size */
#define IDS_LOG_IMAGE_BAD_SECTORS 467  /* sectors a drive image holds as zeros */
#define IDS_LOG_UNREADABLE_SECTORS 468 /* a run of sectors a split read could not read: volume, first, last */
#define IDS_LOG_MORE_UNREADABLE 469    /* the volume's unreadable runs are no longer listed */
#define IDS_LOG_SCAN_UNREADABLE 500    /* a run of sectors the sector scan could not read: volume, first, last */
#define IDS_LOG_IMAGE_UNTRIED 501      /* sectors a drive image never tried: the image is partial */
#define IDS_LOG_IMAGE_KEPT 502         /* a partial drive image set aside: sectors read, where */
#define IDS_LOG_IMAGE_KEPT_IN_PLACE 503/* a partial drive image that could not be renamed: why, where */
#define IDS_LOG_DRIVE_GONE 507         /* a job stops: its drive no longer answers (volume, system error) */

// Error lines of the engine and the crash report.
#define IDS_LOG_ERRORS_CUT 470          /* errors of one kind past the per-job limit */
#define IDS_LOG_SYSTEM_ERROR 471        /* code and the system's text */
#define IDS_LOG_FILE_AT_OFFSET 472      /* where a recovery failure happened */
#define IDS_LOG_FAT_DAMAGE 473          /* a damaged FAT folder: what, cluster */
#define IDS_FAT_FOLDER_OUTSIDE 474
#define IDS_FAT_BROKEN_CHAIN 475
#define IDS_FAT_SHARED_CHAIN 476
#define IDS_FAT_ROOT_OUTSIDE 477
#define IDS_LOG_FAT_TOO_DEEP 478
#define IDS_LOG_MFT_RECORD_DAMAGED 479  /* record number, byte on the volume */
#define IDS_LOG_MFT_RECORD_UNREADABLE 480/* record number, byte on the volume */
#define IDS_LOG_MFT_DAMAGE_SUMMARY 481  /* damaged, unreadable */
#define IDS_LOG_MFT_LOAD_FAILED 482     /* cluster and state of the MFT, then of its mirror */
#define IDS_MFT_COPY_OUTSIDE 483
#define IDS_MFT_COPY_UNREADABLE 484
#define IDS_MFT_COPY_NO_RECORD 485
#define IDS_MFT_COPY_NO_RUNS 486
#define IDS_LOG_NTFS_BOOT_UNUSABLE 487  /* volume name */
#define IDS_LOG_SCAN_WORKER_REPLACED 488/* first and last sector of the block */
#define IDS_LOG_BOOT_FROM_COPY 489      /* partition's byte offset, sector of the copy in it */
#define IDS_CRASH_CAPTION 490           /* caption of the crash message box */
#define IDS_CRASH_MESSAGE 491           /* exception, report path, log path */
#define IDS_LOG_CRASH 492               /* exception, where it happened, report path */
#define IDS_CRASH_LOG_NOT_SAVED 493

// The File Format Properties sheet (560..569).
#define IDS_FORMAT_PROPERTIES 560      /* the sheet's title */
#define IDS_FORMAT_PAGE_DESCRIPTION 561
#define IDS_FORMAT_PAGE_TECHNICAL 562
#define IDS_FORMAT_PAGE_SIGNATURE 563
#define IDS_SIGNATURE_DATA 564         /* titles of the signature page's two panes */
#define IDS_SIGNATURE_MASK 565
// Texts of the drive-image and fragments dialogs (in the 600s: the 400s are taken; no dialog control of the
// program has these numbers either).
#define IDS_FRAGMENTS_TITLE 620        /* "%s:%s [ Fragments: %d ]": volume, file, count */
#define IDS_IMAGE_SPEED 621            /* "%s KB/s": grouped kilobytes a second */
#define IDS_IMAGE_BAD_SECTORS 622      /* the image is finished but some sectors could not be read */
#define IDS_IMAGE_NOTHING_READ 623     /* no sector could be read: the image is not opened */
#define IDS_IMAGE_PARTIAL 628          /* the image is not complete: sectors never read, sectors read, where kept */
// Size units of the probable file size dialog, with their leading blanks.
#define IDS_UNIT_BYTES 624
#define IDS_UNIT_KB 625
#define IDS_UNIT_MB 626
#define IDS_UNIT_GB 627
// The data viewer's caption: what it shows, and what of it could not be read.
#define IDS_DATA_VIEWER_UNREADABLE 660
#define IDS_DATA_VIEWER_NOT_READ 661

// The four-step wizard (in the 650s: no dialog control of the program has these numbers).
#define IDS_FINISH_PARTIAL 650         /* "%d (%d partial)": files recovered whole, files recovered in part */
#define IDS_LOG_PASS_REFUSED 651       /* a pass did not start because one still runs on the volume: volume */

// The end of a recovery job: its counts and why it stopped, in the log and the progress dialog; a job that
// is still stopping when the next one is asked for.
#define IDS_RECOVERY_COUNTS 670        /* files written whole, written in part, not written */
#define IDS_RECOVERY_STOP_ABORTED 671
#define IDS_RECOVERY_STOP_REFUSED 672
#define IDS_RECOVERY_STOP_TARGET_FULL 673
#define IDS_RECOVERY_STOP_UNREADABLE 674
#define IDS_RECOVERY_STILL_STOPPING 675

// Where files may go: a target folder of the system or the programs, and the program's own files when every
// folder they could go to lies on the drive being read.
#define IDS_TARGET_SYSTEM_FOLDER 676    /* the folder refused */
#define IDS_LOG_NOT_SAVED_ON_SOURCE 677
#define IDS_CRASH_NOT_SAVED_ON_SOURCE 678
// Try to Open: why a temporary copy was not handed to a program (logged and shown), and a copy left unmarked.
#define IDS_TRY_OPEN_REFUSED_TYPE 686      /* the copy's path */
#define IDS_LOG_ZONE_MARK_FAILED 688       /* the copy's path, system error */
#define IDS_TRY_OPEN_REFUSED_UNMARKED 698  /* the copy's path, system error of the mark's write */
// Why an open with the user's rights (Try to Open's copy, the target folder, the saved log) started nothing.
#define IDS_USER_OPEN_NO_SHELL 687         /* the path, the desktop shell's failure code */
#define IDS_USER_OPEN_SHELL_HUNG 696       /* the path, the seconds waited */
#define IDS_USER_OPEN_TOKEN_UNREADABLE 697 /* the path, system error */
// Folders and files never reached through a link, and the folders of the system that nothing is written into.
#define IDS_LOG_TARGET_SYSTEM_FOLDER 690   /* a job's target or an image's folder that is a system folder */
#define IDS_LOG_SYSTEM_FOLDER_AVOIDED 691  /* the system folder a disk's folder would be, the folder used instead */
#define IDS_LOG_FOLDER_NOT_AS_MADE 692     /* a folder that became a link during the job, the folder used instead */
#define IDS_LOG_TEMP_COPY_KEPT 693         /* a temporary copy not deleted: its path */
// The start: a setup or an uninstaller of the program is running.
#define IDS_SETUP_RUNNING 694

#endif
