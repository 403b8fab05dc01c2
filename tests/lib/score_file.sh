# score_file.sh -- the high-score table's file, for the shell tests: written from its records, read back.
# Each record is a length byte, then its characters, each plus 9Dh; the ten names come first, then the ten
# scores as text, entry 0 first.

# score_file RECORD...: the table file holding these records, on stdout.
score_file() {
    perl -e 'print map { chr(length $_) . join("", map { chr((ord($_) + 0x9D) & 255) } split //, $_) } @ARGV' "$@"
}

# records FILE: the records of a table file, unscrambled, one a line.
records() {
    perl -e 'local $/; $_ = <STDIN>; my $i = 0;
             while ($i < length) { my $l = ord substr($_, $i, 1);
                 print join("", map { chr((ord($_) - 0x9D) & 255) } split //, substr($_, $i + 1, $l)), "\n";
                 $i += 1 + $l }' <"$1"
}

# low_table: a table every result beats (names n0 to n9, all scores -1), so a game always ends at the name prompt.
low_table() { score_file n0 n1 n2 n3 n4 n5 n6 n7 n8 n9 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1; }
