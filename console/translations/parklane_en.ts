<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CustomPanel</name>
    <message>
        <source>帧</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>十六进制字节，如 55 D5 44 00 00 00 01 00 00 00 00 D1 00 00</source>
        <translation>Hexadecimal bytes, such as 55 D5 44 00 00 00 01 00 00 00 00 D1 00 00</translation>
    </message>
    <message>
        <source>补全控制器帧的长度和两个CRC</source>
        <translation>Complete the length and the two CRCs of a controller frame</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source> 毫秒</source>
        <translation> ms</translation>
    </message>
    <message>
        <source>重复发送</source>
        <translation>Repeat</translation>
    </message>
    <message>
        <source>按钮名</source>
        <translation>Button name</translation>
    </message>
    <message>
        <source>保存为按钮</source>
        <translation>Save as button</translation>
    </message>
    <message>
        <source>已存按钮</source>
        <translation>Saved buttons</translation>
    </message>
    <message>
        <source>屏幕与语音文字(只用于这里的按钮)</source>
        <translation>Screen and voice texts (only for the buttons here)</translation>
    </message>
    <message>
        <source>用途</source>
        <translation>Use</translation>
    </message>
    <message>
        <source>文字</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>显示屏</source>
        <translation>Screen</translation>
    </message>
    <message>
        <source>语音1</source>
        <translation>Voice 1</translation>
    </message>
    <message>
        <source>语音2</source>
        <translation>Voice 2</translation>
    </message>
    <message>
        <source>恢复示例</source>
        <translation>Restore examples</translation>
    </message>
</context>
<context>
    <name>DiscoveryDialog</name>
    <message>
        <source>%1  %2 %3×%4 %5 帧/秒</source>
        <translation>%1  %2 %3×%4 %5 fps</translation>
    </message>
</context>
<context>
    <name>HistoryWindow</name>
    <message>
        <source>生成报告</source>
        <translation>Make report</translation>
    </message>
    <message>
        <source>-报告.html</source>
        <translation>-report.html</translation>
    </message>
    <message>
        <source>报告 (*.html)</source>
        <translation>Report (*.html)</translation>
    </message>
</context>
<context>
    <name>JournalCharts</name>
    <message>
        <source>各置信度识别次数（每档 %1，标的是档的起点）</source>
        <translation>Reads per confidence (bands of %1, labelled by where each starts)</translation>
    </message>
    <message>
        <source>置信度</source>
        <translation>Confidence</translation>
    </message>
    <message>
        <source>（无）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>其他 %1 种 %2</source>
        <translation>%1 others %2</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>样本不足</source>
        <translation>too few reads</translation>
    </message>
    <message>
        <source>（未命名车道）</source>
        <translation>(unnamed lane)</translation>
    </message>
    <message>
        <source>车道</source>
        <translation>Lane</translation>
    </message>
    <message>
        <source>识别次数</source>
        <translation>Reads</translation>
    </message>
    <message>
        <source>错误识别</source>
        <translation>Wrong reads</translation>
    </message>
    <message>
        <source>识别准确率</source>
        <translation>Read accuracy</translation>
    </message>
    <message>
        <source>每小时识别次数</source>
        <translation>Reads per hour</translation>
    </message>
    <message>
        <source>全站</source>
        <translation>Whole site</translation>
    </message>
    <message>
        <source>其他（%1 种）</source>
        <translation>Others (%1)</translation>
    </message>
    <message>
        <source>各车牌颜色识别次数</source>
        <translation>Reads per plate colour</translation>
    </message>
    <message>
        <source>车牌颜色</source>
        <translation>Plate colour</translation>
    </message>
</context>
<context>
    <name>JournalControls</name>
    <message>
        <source>打开或新建车牌记录</source>
        <translation>Open or create a plate journal</translation>
    </message>
    <message>
        <source>车牌记录 (*.journal);;所有文件 (*)</source>
        <translation>Plate journals (*.journal);;All files (*)</translation>
    </message>
    <message>
        <source>车牌记录 %1 的磁盘 %2 秒没有响应，%3 条车牌未能写入。</source>
        <translation>The disk of plate journal %1 did not answer for %2 s; %3 plates could not be written.</translation>
    </message>
</context>
<context>
    <name>JournalMenu</name>
    <message>
        <source>打开车牌记录</source>
        <translation>Open a plate journal</translation>
    </message>
    <message>
        <source>车牌记录 (*.journal);;所有文件 (*)</source>
        <translation>Plate journals (*.journal);;All files (*)</translation>
    </message>
    <message>
        <source>历史记录…</source>
        <translation>History…</translation>
    </message>
    <message>
        <source>历史记录</source>
        <translation>History</translation>
    </message>
    <message>
        <source>生成报告…</source>
        <translation>Make report…</translation>
    </message>
</context>
<context>
    <name>JournalReport</name>
    <message>
        <source>图片名无效</source>
        <translation>not a picture name of the journal</translation>
    </message>
    <message>
        <source>（无图片）</source>
        <translation>(no picture)</translation>
    </message>
    <message>
        <source>（图片无法读取：%1）</source>
        <translation>(picture cannot be read: %1)</translation>
    </message>
    <message>
        <source>这段时间没有识别记录。</source>
        <translation>No reads in this period.</translation>
    </message>
    <message>
        <source>共识别 &lt;b&gt;%1&lt;/b&gt; 次，其中错误 &lt;b&gt;%2&lt;/b&gt; 次</source>
        <translation>&lt;b&gt;%1&lt;/b&gt; reads, &lt;b&gt;%2&lt;/b&gt; of them wrong</translation>
    </message>
    <message>
        <source>，识别准确率 &lt;b&gt;%1 %&lt;/b&gt;</source>
        <translation>, read accuracy &lt;b&gt;%1 %&lt;/b&gt;</translation>
    </message>
    <message>
        <source>。</source>
        <translation>.</translation>
    </message>
    <message>
        <source>（未填写）</source>
        <translation>(not given)</translation>
    </message>
    <message>
        <source>&lt;h1&gt;车牌识别报告&lt;/h1&gt;
&lt;p class=&quot;headline&quot;&gt;%1&lt;/p&gt;
</source>
        <translation>&lt;h1&gt;Plate recognition report&lt;/h1&gt;
&lt;p class=&quot;headline&quot;&gt;%1&lt;/p&gt;
</translation>
    </message>
    <message>
        <source> 至 </source>
        <translation> to </translation>
    </message>
    <message>
        <source>（无识别记录）</source>
        <translation>(no reads)</translation>
    </message>
    <message>
        <source>车道</source>
        <translation>Lane</translation>
    </message>
    <message>
        <source>安装人员</source>
        <translation>Installer</translation>
    </message>
    <message>
        <source>相机地址</source>
        <translation>Camera address</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>时段</source>
        <translation>Period</translation>
    </message>
    <message>
        <source>范围</source>
        <translation>Scope</translation>
    </message>
    <message>
        <source>全部记录</source>
        <translation>All reads</translation>
    </message>
    <message>
        <source>生成时间</source>
        <translation>Made at</translation>
    </message>
    <message>
        <source>&lt;/table&gt;
&lt;h2&gt;统计&lt;/h2&gt;
</source>
        <translation>&lt;/table&gt;
&lt;h2&gt;Statistics&lt;/h2&gt;
</translation>
    </message>
    <message>
        <source>识别次数</source>
        <translation>Reads</translation>
    </message>
    <message>
        <source>错误识别</source>
        <translation>Wrong reads</translation>
    </message>
    <message>
        <source>识别准确率</source>
        <translation>Read accuracy</translation>
    </message>
    <message>
        <source>每小时识别次数</source>
        <translation>Reads per hour</translation>
    </message>
    <message>
        <source>手动触发响应（次数）</source>
        <translation>Re-trigger answers (count)</translation>
    </message>
    <message>
        <source>手动触发响应时间中位数</source>
        <translation>Re-trigger answer time, median</translation>
    </message>
    <message>
        <source>手动触发响应时间 95% 分位</source>
        <translation>Re-trigger answer time, 95th percentile</translation>
    </message>
    <message>
        <source>各车牌颜色</source>
        <translation>Plate colours</translation>
    </message>
    <message>
        <source>各车道</source>
        <translation>Lanes</translation>
    </message>
    <message>
        <source>&lt;p class=&quot;note&quot;&gt;车牌记录：%1&lt;/p&gt;
</source>
        <translation>&lt;p class=&quot;note&quot;&gt;Plate journal: %1&lt;/p&gt;
</translation>
    </message>
    <message>
        <source>&lt;h2&gt;错误识别（%1）&lt;/h2&gt;
</source>
        <translation>&lt;h2&gt;Wrong reads (%1)&lt;/h2&gt;
</translation>
    </message>
    <message>
        <source>&lt;p&gt;没有错误识别。&lt;/p&gt;
</source>
        <translation>&lt;p&gt;No wrong reads.&lt;/p&gt;
</translation>
    </message>
    <message>
        <source>记录号、时间</source>
        <translation>Number, time</translation>
    </message>
    <message>
        <source>识别车牌 → 真实车牌</source>
        <translation>Read plate → true plate</translation>
    </message>
    <message>
        <source>置信度</source>
        <translation>Confidence</translation>
    </message>
    <message>
        <source>场景图片</source>
        <translation>Scene picture</translation>
    </message>
    <message>
        <source>车牌图片</source>
        <translation>Plate picture</translation>
    </message>
    <message>
        <source>&lt;h2&gt;全部识别记录（%1）&lt;/h2&gt;
</source>
        <translation>&lt;h2&gt;All reads (%1)&lt;/h2&gt;
</translation>
    </message>
    <message>
        <source>记录号</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>车牌</source>
        <translation>Plate</translation>
    </message>
    <message>
        <source>颜色</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>触发响应</source>
        <translation>Re-trigger</translation>
    </message>
    <message>
        <source>判定</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>更正/真实车牌</source>
        <translation>Corrected/true plate</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>wrong</translation>
    </message>
    <message>
        <source>正确</source>
        <translation>right</translation>
    </message>
    <message>
        <source>第 %1 页</source>
        <translation>Page %1</translation>
    </message>
    <message>
        <source>时间 %1 至 %2</source>
        <translation>time %1 to %2</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>the start</translation>
    </message>
    <message>
        <source>现在</source>
        <translation>now</translation>
    </message>
    <message>
        <source>车牌含“%1”</source>
        <translation>plate contains &quot;%1&quot;</translation>
    </message>
    <message>
        <source>无法写入报告 %1：%2</source>
        <translation>Cannot write the report %1: %2</translation>
    </message>
    <message>
        <source>车牌识别报告</source>
        <translation>Plate recognition report</translation>
    </message>
    <message>
        <source>错误识别（%1）</source>
        <translation>Wrong reads (%1)</translation>
    </message>
    <message>
        <source>全部识别记录（%1）</source>
        <translation>All reads (%1)</translation>
    </message>
</context>
<context>
    <name>PictureDialog</name>
    <message>
        <source>（无图片）</source>
        <translation>(no picture)</translation>
    </message>
    <message>
        <source>（图片名无效）</source>
        <translation>(not a picture name of the journal)</translation>
    </message>
    <message>
        <source>图片无法读取：%1
%2</source>
        <translation>The picture cannot be read: %1
%2</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>搜索摄像机…</source>
        <translation>Search for cameras…</translation>
    </message>
    <message>
        <source>在网络上搜索摄像机, 选中的填入&quot;摄像机IP&quot;和视频地址</source>
        <translation>Search the network for cameras; the chosen one fills in &quot;Camera IP&quot; and the video address</translation>
    </message>
</context>
<context>
    <name>ReportJob</name>
    <message>
        <source>生成报告</source>
        <translation>Make report</translation>
    </message>
</context>
<context>
    <name>StatisticsDialog</name>
    <message>
        <source>时段</source>
        <translation>Period</translation>
    </message>
    <message>
        <source> 至 </source>
        <translation> to </translation>
    </message>
    <message>
        <source>识别次数</source>
        <translation>Reads</translation>
    </message>
    <message>
        <source>每小时识别次数</source>
        <translation>Reads per hour</translation>
    </message>
    <message>
        <source>错误识别</source>
        <translation>Wrong reads</translation>
    </message>
    <message>
        <source>识别准确率</source>
        <translation>Read accuracy</translation>
    </message>
    <message>
        <source>手动触发响应</source>
        <translation>Re-trigger answers</translation>
    </message>
    <message>
        <source>%1 次，中位数 %2，95% 分位 %3</source>
        <translation>%1, median %2, 95th percentile %3</translation>
    </message>
    <message>
        <source>各车牌颜色</source>
        <translation>Plate colours</translation>
    </message>
</context>
<context>
    <name>TfmVideoStream</name>
    <message>
        <source>车牌识别停车场调试程序</source>
        <translation>Car-park plate recognition console</translation>
    </message>
    <message>
        <source>摄像机IP</source>
        <translation>Camera IP</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>断开</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>手动补拍</source>
        <translation>Re-trigger</translation>
    </message>
    <message>
        <source>手动抓图</source>
        <translation>Snapshot</translation>
    </message>
    <message>
        <source>测试</source>
        <translation>Self-test</translation>
    </message>
    <message>
        <source>系统类型</source>
        <translation>System type</translation>
    </message>
    <message>
        <source>简易停车场--显示屏         语音</source>
        <translation>Simple car park -- screen and voice</translation>
    </message>
    <message>
        <source>标准停车场--控制器</source>
        <translation>Standard car park -- controller</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>语音类型</source>
        <translation>Voice type</translation>
    </message>
    <message>
        <source>电子语音</source>
        <translation>Speech</translation>
    </message>
    <message>
        <source>真人语音</source>
        <translation>Recorded voice</translation>
    </message>
    <message>
        <source>真人语音2</source>
        <translation>Recorded voice 2</translation>
    </message>
    <message>
        <source>屏类型</source>
        <translation>Screen type</translation>
    </message>
    <message>
        <source>一行屏</source>
        <translation>1-line screen</translation>
    </message>
    <message>
        <source>二行屏</source>
        <translation>2-line screen</translation>
    </message>
    <message>
        <source>三行屏</source>
        <translation>3-line screen</translation>
    </message>
    <message>
        <source>四行屏</source>
        <translation>4-line screen</translation>
    </message>
    <message>
        <source>显示屏</source>
        <translation>Screen</translation>
    </message>
    <message>
        <source>语音1</source>
        <translation>Voice 1</translation>
    </message>
    <message>
        <source>语音2</source>
        <translation>Voice 2</translation>
    </message>
    <message>
        <source>开闸</source>
        <translation>Open gate</translation>
    </message>
    <message>
        <source>读智能卡</source>
        <translation>Read card</translation>
    </message>
    <message>
        <source>数字屏</source>
        <translation>Count screen</translation>
    </message>
    <message>
        <source>关闸</source>
        <translation>Close gate</translation>
    </message>
    <message>
        <source>抓拍图片</source>
        <translation>Scene picture</translation>
    </message>
    <message>
        <source>车牌图片</source>
        <translation>Plate picture</translation>
    </message>
</context>
<context>
    <name>parklane::CustomPanel</name>
    <message>
        <source>一行屏</source>
        <translation>1-line screen</translation>
    </message>
    <message>
        <source>二行屏(直连) 第1行</source>
        <translation>2-line screen (direct) line 1</translation>
    </message>
    <message>
        <source>二行屏(直连) 第2行</source>
        <translation>2-line screen (direct) line 2</translation>
    </message>
    <message>
        <source>三行屏(直连) 第1行</source>
        <translation>3-line screen (direct) line 1</translation>
    </message>
    <message>
        <source>三行屏(直连) 第2行</source>
        <translation>3-line screen (direct) line 2</translation>
    </message>
    <message>
        <source>三行屏(直连) 第3行</source>
        <translation>3-line screen (direct) line 3</translation>
    </message>
    <message>
        <source>四行屏(直连) 第1行</source>
        <translation>4-line screen (direct) line 1</translation>
    </message>
    <message>
        <source>四行屏(直连) 第2行</source>
        <translation>4-line screen (direct) line 2</translation>
    </message>
    <message>
        <source>四行屏(直连) 第3行</source>
        <translation>4-line screen (direct) line 3</translation>
    </message>
    <message>
        <source>四行屏(直连) 第4行</source>
        <translation>4-line screen (direct) line 4</translation>
    </message>
    <message>
        <source>二行屏(控制器) 第1行</source>
        <translation>2-line screen (controller) line 1</translation>
    </message>
    <message>
        <source>二行屏(控制器) 第2行</source>
        <translation>2-line screen (controller) line 2</translation>
    </message>
    <message>
        <source>三行屏(控制器) 第1行</source>
        <translation>3-line screen (controller) line 1</translation>
    </message>
    <message>
        <source>三行屏(控制器) 第2行</source>
        <translation>3-line screen (controller) line 2</translation>
    </message>
    <message>
        <source>三行屏(控制器) 第3行</source>
        <translation>3-line screen (controller) line 3</translation>
    </message>
    <message>
        <source>语音1 电子语音(直连)</source>
        <translation>Voice 1 speech (direct)</translation>
    </message>
    <message>
        <source>语音1 电子语音(控制器)</source>
        <translation>Voice 1 speech (controller)</translation>
    </message>
    <message>
        <source>语音1 车牌(直连)</source>
        <translation>Voice 1 plate (direct)</translation>
    </message>
    <message>
        <source>语音1 车牌(控制器)</source>
        <translation>Voice 1 plate (controller)</translation>
    </message>
    <message>
        <source>语音2 电子语音(直连)</source>
        <translation>Voice 2 speech (direct)</translation>
    </message>
    <message>
        <source>语音2 电子语音(控制器)</source>
        <translation>Voice 2 speech (controller)</translation>
    </message>
    <message>
        <source>十六进制</source>
        <translation>Hexadecimal</translation>
    </message>
    <message>
        <source>%1 到 %2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>%1 (%2 字节)</source>
        <translation>%1 (%2 bytes)</translation>
    </message>
    <message>
        <source>%1: 正在重复，已发送 %2 次，应答 %3 次</source>
        <translation>%1: repeating, sent %2 times, %3 answers</translation>
    </message>
    <message>
        <source>%1: 正在重复，已发送 %2 次</source>
        <translation>%1: repeating, sent %2 times</translation>
    </message>
    <message>
        <source>%1: 重复已停止</source>
        <translation>%1: repeat stopped</translation>
    </message>
    <message>
        <source>%1: 重复已停止: %2</source>
        <translation>%1: repeat stopped: %2</translation>
    </message>
    <message>
        <source>%1: 正在重复</source>
        <translation>%1: repeating</translation>
    </message>
    <message>
        <source>当前帧</source>
        <translation>Current frame</translation>
    </message>
    <message>
        <source>按钮保存在 %1，可复制到另一台电脑的同一位置</source>
        <translation>The buttons are saved in %1; they can be copied to the same place on another computer</translation>
    </message>
    <message>
        <source>按钮文件 %1 无法使用: %2</source>
        <translation>The button file %1 cannot be used: %2</translation>
    </message>
    <message>
        <source>每 %1 毫秒</source>
        <translation>Every %1 ms</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>帧 %1</source>
        <translation>Frame %1</translation>
    </message>
    <message>
        <source>按钮文件 %1 无法使用: %2。为免覆盖它，新按钮没有保存；请修正或移走该文件。</source>
        <translation>The button file %1 cannot be used: %2. So as not to overwrite it, the new button was not saved; fix or move that file.</translation>
    </message>
    <message>
        <source>按钮没有保存: 写入 %1 失败: %2</source>
        <translation>The button was not saved: writing %1 failed: %2</translation>
    </message>
    <message>
        <source>按钮文件 %1 无法使用: %2。按钮没有删除。</source>
        <translation>The button file %1 cannot be used: %2. The button was not deleted.</translation>
    </message>
    <message>
        <source>按钮没有删除: 写入 %1 失败: %2</source>
        <translation>The button was not deleted: writing %1 failed: %2</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>Custom frames</translation>
    </message>
</context>
<context>
    <name>parklane::DiscoveryDialog</name>
    <message>
        <source>搜索摄像机</source>
        <translation>Search for cameras</translation>
    </message>
    <message>
        <source>留空则组播搜索；或地址、范围，如 192.168.1.10-50</source>
        <translation>Empty: multicast search; or addresses and ranges, such as 192.168.1.10-50</translation>
    </message>
    <message>
        <source>所有网络接口</source>
        <translation>All network interfaces</translation>
    </message>
    <message>
        <source> 秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>记住</source>
        <translation>Remember</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>搜索范围</source>
        <translation>Search range</translation>
    </message>
    <message>
        <source>网络接口</source>
        <translation>Network interface</translation>
    </message>
    <message>
        <source>等待回复</source>
        <translation>Wait for answers</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>型号</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>时钟偏差</source>
        <translation>Clock offset</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>使用</source>
        <translation>Use</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>视频配置</source>
        <translation>Video profile</translation>
    </message>
    <message>
        <source>视频地址</source>
        <translation>Video address</translation>
    </message>
    <message>
        <source>已拒绝 %1 的回复：%2</source>
        <translation>Refused the answer of %1: %2</translation>
    </message>
    <message>
        <source>没有摄像机回答</source>
        <translation>No camera answered</translation>
    </message>
    <message numerus="yes">
        <source>找到 %n 台摄像机</source>
        <translation>
            <numerusform>Found %n camera</numerusform>
            <numerusform>Found %n cameras</numerusform>
        </translation>
    </message>
    <message>
        <source>搜索范围无效：%1</source>
        <translation>Invalid search range: %1</translation>
    </message>
    <message>
        <source>正在搜索…</source>
        <translation>Searching…</translation>
    </message>
    <message>
        <source>正在读取…</source>
        <translation>Reading…</translation>
    </message>
    <message>
        <source>摄像机时钟与本机相差超过 %1 秒，抓拍时间会出错</source>
        <translation>The camera&apos;s clock is more than %1 s off this computer&apos;s; capture times will be wrong</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>可用</source>
        <translation>available</translation>
    </message>
    <message>
        <source>：请填写用户名和密码后重新搜索</source>
        <translation>: give the user name and password and search again</translation>
    </message>
    <message>
        <source>本机没有密钥存储</source>
        <translation>This computer has no key store</translation>
    </message>
    <message>
        <source>正在保存用户名和密码…</source>
        <translation>Saving the user name and password…</translation>
    </message>
    <message>
        <source>无法记住用户名和密码: %1。取消勾选&quot;记住&quot;后再按&quot;使用&quot;，或开启系统的密钥存储。</source>
        <translation>Cannot remember the user name and password: %1. Untick &quot;Remember&quot; and press &quot;Use&quot; again, or turn on the system&apos;s key store.</translation>
    </message>
</context>
<context>
    <name>parklane::JournalControls</name>
    <message>
        <source>车牌记录</source>
        <translation>Plate journal</translation>
    </message>
    <message>
        <source>车牌记录…</source>
        <translation>Plate journal…</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop journal</translation>
    </message>
    <message>
        <source>车牌记录：</source>
        <translation>Plate journal: </translation>
    </message>
</context>
<context>
    <name>parklane::LaneEventView</name>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>类别</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>事件</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>事件: 车牌、连接状态、重连、图片写入错误和操作员的操作, 按时间排列</source>
        <translation>Events: plates, link states, reconnections, picture write errors and the operator&apos;s actions, in order of time</translation>
    </message>
</context>
<context>
    <name>parklane::LaneTimeline</name>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>手动补拍</source>
        <translation>Re-trigger</translation>
    </message>
    <message>
        <source>开闸 (简易停车场, 由摄像机开闸)</source>
        <translation>Open gate (simple car park, the camera opens the gate)</translation>
    </message>
    <message>
        <source>手动抓图: %1</source>
        <translation>Snapshot: %1</translation>
    </message>
    <message>
        <source>手动抓图: 未能写入 %1</source>
        <translation>Snapshot: cannot write %1</translation>
    </message>
    <message>
        <source>保存记录: %1 行到 %2</source>
        <translation>Log saved: %1 lines to %2</translation>
    </message>
    <message>
        <source>: %1</source>
        <translation>: %1</translation>
    </message>
    <message>
        <source>%1 未连接%2</source>
        <translation>%1 not connected%2</translation>
    </message>
    <message>
        <source>%1 正在连接</source>
        <translation>%1 connecting</translation>
    </message>
    <message>
        <source>%1 已连接, 发送受阻</source>
        <translation>%1 connected, sending blocked</translation>
    </message>
    <message>
        <source>%1 已连接</source>
        <translation>%1 connected</translation>
    </message>
    <message>
        <source>%1 连接中断%2</source>
        <translation>%1 link lost%2</translation>
    </message>
    <message>
        <source>%1 重连 (第 %2 次)%3</source>
        <translation>%1 reconnecting (attempt %2)%3</translation>
    </message>
</context>
<context>
    <name>parklane::LinkControls</name>
    <message>
        <source>未连接</source>
        <translation>not connected</translation>
    </message>
    <message>
        <source>未连接：%1</source>
        <translation>not connected: %1</translation>
    </message>
    <message>
        <source>已连接 · 发送受阻（数据 2 秒未能发出）</source>
        <translation>connected · sending blocked (data not sent for 2 s)</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>connected</translation>
    </message>
    <message>
        <source>已断开 · %1</source>
        <translation>lost · %1</translation>
    </message>
    <message>
        <source>已断开，%1 秒后重连 (第 %2 次)</source>
        <translation>lost, reconnecting in %1 s (attempt %2)</translation>
    </message>
    <message>
        <source>已断开，正在重连 (第 %1 次)</source>
        <translation>lost, reconnecting (attempt %1)</translation>
    </message>
    <message>
        <source> · 收 %1 B / 发 %2 B</source>
        <translation> · in %1 B / out %2 B</translation>
    </message>
    <message>
        <source>连接方式</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>更换连接方式将断开当前连接。断开并改用“%1”吗？</source>
        <translation>Changing the link ends the connection. Disconnect and use &quot;%1&quot;?</translation>
    </message>
    <message>
        <source>断开并更换</source>
        <translation>Disconnect and change</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>parklane::LinkDialog</name>
    <message>
        <source>搜索摄像机…</source>
        <translation>Search for cameras…</translation>
    </message>
    <message>
        <source>在网络上搜索摄像机, 选中的填入&quot;摄像机IP&quot;和视频地址</source>
        <translation>Search the network for cameras; the chosen one fills in &quot;Camera IP&quot; and the video address</translation>
    </message>
    <message>
        <source>随 Parklane 安装的摄像机插件; 选中即填入插件库</source>
        <translation>Camera plugins installed with Parklane; choosing one fills in the plugin library</translation>
    </message>
    <message>
        <source>已安装</source>
        <translation>Installed</translation>
    </message>
    <message>
        <source>选择已安装的插件</source>
        <translation>Choose an installed plugin</translation>
    </message>
    <message>
        <source>没有已安装的插件</source>
        <translation>No installed plugins</translation>
    </message>
    <message>
        <source>摄像机IP: %1</source>
        <translation>Camera IP: %1</translation>
    </message>
</context>
<context>
    <name>parklane::LogFindBar</name>
    <message>
        <source>十六进制字节 (如 87 BB) 或文字</source>
        <translation>Hexadecimal bytes (such as 87 BB) or text</translation>
    </message>
    <message>
        <source>上一个</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下一个</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>查找</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>%1 处</source>
        <translation>%1 found</translation>
    </message>
    <message>
        <source>找不到字节 %1</source>
        <translation>Bytes %1 not found</translation>
    </message>
    <message>
        <source>找不到 &quot;%1&quot;, 它也不是十六进制字节</source>
        <translation>&quot;%1&quot; not found, and it is not hexadecimal bytes either</translation>
    </message>
    <message>
        <source>关闭查找 (Esc)</source>
        <translation>Close find (Esc)</translation>
    </message>
    <message>
        <source>上一个符合的行</source>
        <translation>Previous matching line</translation>
    </message>
    <message>
        <source>下一个符合的行 (回车)</source>
        <translation>Next matching line (Enter)</translation>
    </message>
    <message>
        <source>要找的十六进制字节或文字; 回车找下一个, Esc 关闭</source>
        <translation>Hexadecimal bytes or text to find; Enter finds the next, Esc closes</translation>
    </message>
</context>
<context>
    <name>parklane::LogInstrument</name>
    <message>
        <source>帧错误</source>
        <translation>Frame fault</translation>
    </message>
    <message>
        <source>选中一行记录, 这里显示它的解码</source>
        <translation>Select a line of the log to see it decoded here</translation>
    </message>
    <message>
        <source>显示时间</source>
        <translation>Show times</translation>
    </message>
    <message>
        <source>查找…</source>
        <translation>Find…</translation>
    </message>
    <message>
        <source>保存…</source>
        <translation>Save…</translation>
    </message>
    <message>
        <source>记录到文件…</source>
        <translation>Record to file…</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>文本 (*.txt)</source>
        <translation>Text (*.txt)</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation>CSV (*.csv)</translation>
    </message>
    <message>
        <source>抓包文件 pcapng (*.pcapng)</source>
        <translation>Capture file pcapng (*.pcapng)</translation>
    </message>
    <message>
        <source>保存记录</source>
        <translation>Save log</translation>
    </message>
    <message>
        <source>记录到文件</source>
        <translation>Record to file</translation>
    </message>
    <message>
        <source>没有可保存的记录</source>
        <translation>Nothing to save</translation>
    </message>
    <message>
        <source>无法保存 %1: %2</source>
        <translation>Cannot save %1: %2</translation>
    </message>
    <message>
        <source>正在保存 %1</source>
        <translation>Saving %1</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>无法记录到文件: %1</source>
        <translation>Cannot record to file: %1</translation>
    </message>
    <message>
        <source>记录到文件已停止: %1</source>
        <translation>Recording to file stopped: %1</translation>
    </message>
    <message>
        <source>; 调试继续, 不再记录</source>
        <translation>; the console goes on without recording</translation>
    </message>
    <message>
        <source>只保存选中的 %1 行? 选&quot;否&quot;保存全部记录.</source>
        <translation>Save only the %1 selected lines? &quot;No&quot; saves the whole log.</translation>
    </message>
    <message>
        <source>清空全部 %1 行记录?</source>
        <translation>Clear all %1 lines of the log?</translation>
    </message>
    <message>
        <source>复制（含时间）</source>
        <translation>Copy with times</translation>
    </message>
    <message>
        <source>地址不符</source>
        <translation>address mismatch</translation>
    </message>
    <message>
        <source>显示命令名</source>
        <translation>Show command names</translation>
    </message>
    <message>
        <source>CSV</source>
        <translation>CSV</translation>
    </message>
    <message>
        <source>抓包文件</source>
        <translation>Capture file</translation>
    </message>
    <message>
        <source>文本</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>已保存 %1 行记录 (%2) 到 %3</source>
        <translation>Saved %1 lines of the log (%2) to %3</translation>
    </message>
</context>
<context>
    <name>parklane::MessageLog</name>
    <message>
        <source>复制(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>全选(&amp;A)</source>
        <translation>Select &amp;All</translation>
    </message>
</context>
<context>
    <name>parklane::MonitorSubscriber</name>
    <message>
        <source>CA 文件无法读取：%1</source>
        <translation>The CA file cannot be read: %1</translation>
    </message>
    <message>
        <source>无法启动网络线程</source>
        <translation>Cannot start the network thread</translation>
    </message>
    <message>
        <source>正在连接 %1</source>
        <translation>Connecting to %1</translation>
    </message>
    <message>
        <source>%1 拒绝登录：用户名或密码错误，或无权限</source>
        <translation>%1 refused the login: wrong user name or password, or no permission</translation>
    </message>
    <message>
        <source>%1 拒绝登录（代码 %2）</source>
        <translation>%1 refused the login (code %2)</translation>
    </message>
    <message>
        <source>已连接 %1</source>
        <translation>Connected to %1</translation>
    </message>
    <message>
        <source>与 %1 的连接断开，正在重连</source>
        <translation>The link to %1 was lost; reconnecting</translation>
    </message>
    <message>
        <source>%1：%2 字节的消息过长，已丢弃</source>
        <translation>%1: a message of %2 bytes is too long and was dropped</translation>
    </message>
    <message>
        <source>消息过多，来不及显示，已丢弃</source>
        <translation>Too many messages to show in time; some were dropped</translation>
    </message>
</context>
<context>
    <name>parklane::MonitorWindow</name>
    <message>
        <source>远程监控</source>
        <translation>Remote monitor</translation>
    </message>
    <message>
        <source>已显示 %1 个车道，达到上限；其余站点和车道不再显示</source>
        <translation>%1 lanes shown, the limit; further sites and lanes are not shown</translation>
    </message>
    <message>
        <source>已拒绝 %1 条消息</source>
        <translation>%1 messages refused</translation>
    </message>
    <message>
        <source>%1（控制台已离开）</source>
        <translation>%1 (the console has left)</translation>
    </message>
</context>
<context>
    <name>parklane::MqttPublisher</name>
    <message>
        <source>远程监控：正在连接 %1</source>
        <translation>Remote monitor: connecting to %1</translation>
    </message>
    <message>
        <source>远程监控：已连接 %1</source>
        <translation>Remote monitor: connected to %1</translation>
    </message>
    <message>
        <source>远程监控：%1，%2 秒后第 %3 次重试</source>
        <translation>Remote monitor: %1, retry %3 in %2 s</translation>
    </message>
    <message>
        <source>远程监控：%1</source>
        <translation>Remote monitor: %1</translation>
    </message>
    <message>
        <source>远程监控：%1。车道照常工作，消息留在发件箱，服务器恢复后补发。</source>
        <translation>Remote monitor: %1. The lane works as usual; messages stay in the outbox and are sent when the server is back.</translation>
    </message>
    <message>
        <source>远程监控的发件箱已满（上限 %1 MB），</source>
        <translation>The remote monitor&apos;s outbox is full (limit %1 MB); </translation>
    </message>
    <message>
        <source>丢弃了最早的 %1 张图片</source>
        <translation>dropped the oldest %1 pictures</translation>
    </message>
    <message>
        <source>和 %1 条消息</source>
        <translation> and %1 messages</translation>
    </message>
    <message>
        <source>丢弃了最早的 %1 条消息</source>
        <translation>dropped the oldest %1 messages</translation>
    </message>
    <message>
        <source>。</source>
        <translation>.</translation>
    </message>
</context>
<context>
    <name>parklane::NoticeBox</name>
    <message>
        <source>%1 (共%2次)</source>
        <translation>%1 (%2 times)</translation>
    </message>
    <message>
        <source>……另有%1条</source>
        <translation>…and %1 more</translation>
    </message>
</context>
<context>
    <name>parklane::PluginCamera</name>
    <message>
        <source>（插件的错误输出太快，略去 %1 段）</source>
        <translation>(the plugin&apos;s error output came too fast; %1 pieces left out)</translation>
    </message>
</context>
<context>
    <name>parklane::TfmVideoStream</name>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>默认 1</source>
        <translation>Default 1</translation>
    </message>
    <message>
        <source>默认 254</source>
        <translation>Default 254</translation>
    </message>
    <message>
        <source>摄像机的 IP 地址; 按回车连接</source>
        <translation>The camera&apos;s IP address; press Enter to connect</translation>
    </message>
    <message>
        <source>连接摄像机 (回车)</source>
        <translation>Connect to the camera (Enter)</translation>
    </message>
    <message>
        <source>断开与摄像机的连接</source>
        <translation>Disconnect from the camera</translation>
    </message>
    <message>
        <source>让摄像机对当前车辆再识别一次</source>
        <translation>Have the camera recognize the current vehicle once more</translation>
    </message>
    <message>
        <source>从摄像机抓一张图片并保存</source>
        <translation>Take a picture from the camera and save it</translation>
    </message>
    <message>
        <source>自检: 向控制器地址 1 依次发送语音、三行屏文字、语音三帧, 不读任何设置</source>
        <translation>Self-test: sends voice, 3-line screen text and voice frames to controller address 1, reading no settings</translation>
    </message>
    <message>
        <source>简易停车场: 显示屏和语音板直接接在摄像机串口上, 发送直连帧, 没有控制器</source>
        <translation>Simple car park: the screen and voice board hang directly on the camera&apos;s serial port; direct frames are sent, no controller</translation>
    </message>
    <message>
        <source>标准停车场: 所有帧经控制器转发 (55 D5 44 …), 可开关闸和读卡</source>
        <translation>Standard car park: all frames go through the controller (55 D5 44 …); gate and card reader can be used</translation>
    </message>
    <message>
        <source>显示屏代码; 不选时文字屏用 254, 标准停车场的数字屏用 250</source>
        <translation>Screen code; if none is chosen, text screens use 254 and the count screen of a standard car park uses 250</translation>
    </message>
    <message>
        <source>语音板地址 (简易停车场和真人语音用)</source>
        <translation>Voice board address (for simple car parks and recorded voice)</translation>
    </message>
    <message>
        <source>控制器地址 (标准停车场); 不选时为 1</source>
        <translation>Controller address (standard car park); 1 if none is chosen</translation>
    </message>
    <message>
        <source>剩余车位数: &quot;数字屏&quot;发送的文字</source>
        <translation>Free spaces: the text that &quot;Count screen&quot; sends</translation>
    </message>
    <message>
        <source>每秒向控制器发送一次读卡命令 (A2)</source>
        <translation>Send a read-card command (A2) to the controller every second</translation>
    </message>
    <message>
        <source>电子语音: 发送要播报的文字 (FD 语音块)</source>
        <translation>Speech: sends the text to be spoken (FD voice block)</translation>
    </message>
    <message>
        <source>真人语音: 发送语音代码, 空位补 00</source>
        <translation>Recorded voice: sends voice codes, empty places filled with 00</translation>
    </message>
    <message>
        <source>真人语音2: 发送车牌的语音代码, 空位补 F2</source>
        <translation>Recorded voice 2: sends the plate&apos;s voice codes, empty places filled with F2</translation>
    </message>
    <message>
        <source>一行屏: &quot;显示屏&quot;发送一行文字, 带屏代码</source>
        <translation>1-line screen: &quot;Screen&quot; sends one line of text, with the screen code</translation>
    </message>
    <message>
        <source>二行屏: &quot;显示屏&quot;发送两行文字</source>
        <translation>2-line screen: &quot;Screen&quot; sends two lines of text</translation>
    </message>
    <message>
        <source>三行屏: &quot;显示屏&quot;发送三行文字</source>
        <translation>3-line screen: &quot;Screen&quot; sends three lines of text</translation>
    </message>
    <message>
        <source>四行屏: &quot;显示屏&quot;发送四行文字 (仅简易停车场)</source>
        <translation>4-line screen: &quot;Screen&quot; sends four lines of text (simple car park only)</translation>
    </message>
    <message>
        <source>按屏类型向显示屏发送示例文字 (标准停车场经控制器, 命令 A6)</source>
        <translation>Send example text to the screen by screen type (standard car park through the controller, command A6)</translation>
    </message>
    <message>
        <source>按语音类型播报欢迎语音 (标准停车场经控制器, 命令 A7)</source>
        <translation>Play the welcome voice by voice type (standard car park through the controller, command A7)</translation>
    </message>
    <message>
        <source>按语音类型播报交费语音 (标准停车场经控制器, 命令 A7)</source>
        <translation>Play the payment voice by voice type (standard car park through the controller, command A7)</translation>
    </message>
    <message>
        <source>开闸: 标准停车场向控制器发送开闸命令 (D0), 简易停车场由摄像机开闸</source>
        <translation>Open gate: a standard car park sends the open-gate command (D0) to the controller; in a simple car park the camera opens the gate</translation>
    </message>
    <message>
        <source>关闸: 向控制器发送关闸命令 (D1), 仅标准停车场</source>
        <translation>Close gate: sends the close-gate command (D1) to the controller; standard car park only</translation>
    </message>
    <message>
        <source>向控制器发送读卡命令 (A2), 控制器以卡号或无卡应答; 仅标准停车场</source>
        <translation>Send the read-card command (A2) to the controller, which answers with a card number or no card; standard car park only</translation>
    </message>
    <message>
        <source>把剩余车位数发送到数字屏 (标准停车场经控制器, 命令 A6)</source>
        <translation>Send the number of free spaces to the count screen (standard car park through the controller, command A6)</translation>
    </message>
    <message>
        <source>最近识别到的车牌</source>
        <translation>The plates recognized last</translation>
    </message>
    <message>
        <source>摄像机的实时视频</source>
        <translation>The camera&apos;s live video</translation>
    </message>
    <message>
        <source>抓拍图片: 识别或抓图时的全景</source>
        <translation>Scene picture: the whole view at recognition or snapshot</translation>
    </message>
    <message>
        <source>车牌图片: 识别到的车牌特写</source>
        <translation>Plate picture: close-up of the recognized plate</translation>
    </message>
</context>
<context>
    <name>parklane::VideoClient</name>
    <message>
        <source>无视频</source>
        <translation>No video</translation>
    </message>
</context>
<context>
    <name>parklane::journal::HistoryModel</name>
    <message>
        <source>错误</source>
        <translation>wrong</translation>
    </message>
    <message>
        <source>正确</source>
        <translation>right</translation>
    </message>
    <message>
        <source>场景</source>
        <translation>Scene</translation>
    </message>
    <message>
        <source>车牌图片</source>
        <translation>Plate picture</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>车道</source>
        <translation>Lane</translation>
    </message>
    <message>
        <source>车牌</source>
        <translation>Plate</translation>
    </message>
    <message>
        <source>颜色</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>置信度</source>
        <translation>Confidence</translation>
    </message>
    <message>
        <source>触发响应</source>
        <translation>Re-trigger</translation>
    </message>
    <message>
        <source>判定</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>真实车牌</source>
        <translation>True plate</translation>
    </message>
    <message>
        <source>相机</source>
        <translation>Camera</translation>
    </message>
</context>
<context>
    <name>parklane::journal::HistoryWindow</name>
    <message>
        <source>历史记录 — %1</source>
        <translation>History — %1</translation>
    </message>
    <message>
        <source>从</source>
        <translation>From</translation>
    </message>
    <message>
        <source>到</source>
        <translation>To</translation>
    </message>
    <message>
        <source>车牌的一部分，如 京A</source>
        <translation>Part of a plate, such as 京A</translation>
    </message>
    <message>
        <source>车道</source>
        <translation>Lane</translation>
    </message>
    <message>
        <source>查询</source>
        <translation>Query</translation>
    </message>
    <message>
        <source>车牌</source>
        <translation>Plate</translation>
    </message>
    <message>
        <source>查看图片</source>
        <translation>Pictures</translation>
    </message>
    <message>
        <source>标记错误…</source>
        <translation>Mark wrong…</translation>
    </message>
    <message>
        <source>车牌记录文件是只读的，不能标记</source>
        <translation>The plate journal is read-only; reads cannot be marked</translation>
    </message>
    <message>
        <source>统计…</source>
        <translation>Statistics…</translation>
    </message>
    <message>
        <source>生成报告…</source>
        <translation>Make report…</translation>
    </message>
    <message>
        <source>共 %1 条记录</source>
        <translation>%1 reads</translation>
    </message>
    <message>
        <source>全部车道</source>
        <translation>All lanes</translation>
    </message>
    <message>
        <source>（未命名车道）</source>
        <translation>(unnamed lane)</translation>
    </message>
    <message>
        <source>标记错误</source>
        <translation>Mark wrong</translation>
    </message>
    <message>
        <source>识别为 %1。真实车牌（不知道可留空）：</source>
        <translation>Read as %1. True plate (empty when not known):</translation>
    </message>
    <message>
        <source>全部记录</source>
        <translation>All reads</translation>
    </message>
</context>
<context>
    <name>parklane::journal::ReportDetailsDialog</name>
    <message>
        <source>生成报告</source>
        <translation>Make report</translation>
    </message>
    <message>
        <source>不填则用车牌记录里的车道名</source>
        <translation>Empty: the lane&apos;s name in the plate journal</translation>
    </message>
    <message>
        <source>姓名或单位</source>
        <translation>Name or company</translation>
    </message>
    <message>
        <source>写在报告首页的车道名称，例如“东门入口”</source>
        <translation>The lane&apos;s name on the first page, such as &quot;East gate entry&quot;</translation>
    </message>
    <message>
        <source>写在报告首页的安装调试人员</source>
        <translation>Who installed and commissioned the lane, on the first page</translation>
    </message>
    <message>
        <source>车道名称</source>
        <translation>Lane name</translation>
    </message>
    <message>
        <source>安装人员</source>
        <translation>Installer</translation>
    </message>
    <message>
        <source>下一步</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>记住这两项，再选择报告保存的位置</source>
        <translation>Remembers both, then asks where the report goes</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>不生成报告 (Esc)</source>
        <translation>Make no report (Esc)</translation>
    </message>
    <message>
        <source>报告首页写明车道和安装人员，下次生成报告时沿用。</source>
        <translation>The first page names the lane and the installer; both are kept for the next report.</translation>
    </message>
</context>
<context>
    <name>parklane::journal::ReportJob</name>
    <message>
        <source>正在读取车牌记录…</source>
        <translation>Reading the plate journal…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>生成报告</source>
        <translation>Make report</translation>
    </message>
    <message>
        <source>正在取消…</source>
        <translation>Cancelling…</translation>
    </message>
    <message>
        <source>正在读取车牌记录… %1 / %2</source>
        <translation>Reading the plate journal… %1 / %2</translation>
    </message>
    <message>
        <source>正在写入报告…</source>
        <translation>Writing the report…</translation>
    </message>
    <message>
        <source>报告已生成：
%1
%2</source>
        <translation>Report made:
%1
%2</translation>
    </message>
</context>
<context>
    <name>parklane::journal::StatisticsDialog</name>
    <message>
        <source>统计 — %1</source>
        <translation>Statistics — %1</translation>
    </message>
    <message>
        <source>正在统计…</source>
        <translation>Counting…</translation>
    </message>
    <message>
        <source>无法统计：</source>
        <translation>Cannot count: </translation>
    </message>
</context>
</TS>
