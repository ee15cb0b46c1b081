/// A movie that runs and draws nothing at all.
class Blank {
    static function main() {}
}
