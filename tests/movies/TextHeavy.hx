import flash.events.Event;
import flash.text.TextField;
import flash.text.TextFormat;

/// A screen full of text in the system's fonts that all changes every frame, as a game's score
/// boards and captions do: 60 fields in "宋体", "黑体", "Arial" and "Times New Roman", each a
/// Chinese word and a number, none of their fonts embedded. With -D latin, English words instead:
/// text that a player with Latin glyphs only draws as well.
class TextHeavy {
    #if latin
    static var kWords = ["Score", "Lives", "Level", "Time", "Coins", "Start", "Pause", "Win"];
    #else
    static var kWords = ["得分", "生命", "关卡", "时间", "金币", "开始", "暂停", "胜利"];
    #end
    static var kFonts = ["宋体", "黑体", "Arial", "Times New Roman"];

    static function main() {
        var root = flash.Lib.current;
        var fields = [];
        for (i in 0...60) {
            var field = new TextField();
            field.embedFonts = false;
            field.selectable = false;
            field.defaultTextFormat = new TextFormat(kFonts[i % kFonts.length], 12, 0x000000);
            field.x = 5 + 100 * (i % 4);
            field.y = 5 + 19 * Std.int(i / 4);
            field.width = 95;
            field.height = 19;
            root.addChild(field);
            fields.push(field);
        }
        var frame = 0;
        root.addEventListener(Event.ENTER_FRAME, function(_) {
            ++frame;
            for (i in 0...fields.length) {
                fields[i].text = kWords[(frame + i) % kWords.length] + " " + (frame * 7 + i);
            }
        });
    }
}
